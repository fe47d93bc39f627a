#include "platform/backgroundJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kelvanorix {
namespace {

// Jobs run one at a time, in the order given, each seeing what the one before it did; wait and
// the end both come after the last job.
TEST(BackgroundJob, RunsJobsInOrderOneAtATime) {
    std::vector<int> done;
    std::atomic<int> running = 0;
    bool overlapped = false;
    {
        backgroundJob job;
        for (int i = 0; i < 50; ++i)
            job.post([&, i] {
                overlapped = overlapped || running.fetch_add(1) != 0;
                if (i % 10 == 0) // a slow one: the next post waits for it
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                done.push_back(i);
                running.fetch_sub(1);
            });
        job.wait();
        ASSERT_EQ(done.size(), 50u);
        job.post([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done.push_back(50);
        });
    } // the last job ends before the thread does
    ASSERT_EQ(done.size(), 51u);
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(done[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(overlapped);
}

} // namespace
} // namespace kelvanorix
