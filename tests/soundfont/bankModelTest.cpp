/*
 * Checks the parts a bank is built from: the owning linked list, the sample with its channel
 * buffers, the default headers and the fixed-width name fields. The tests read public members such
 * as head, tail and channelData directly, so they fix the links and buffer sizes as well as the
 * results. The static count in counted outlives each list, which lets a test see what a list has
 * destroyed.
 */
#include "platform/fixedText.h"
#include "soundfont/h8v2_sample.h"
#include "soundfont/list.h"
#include "soundfont/sf_data.h"
#include "tests/support/testSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

// Counts live instances, to show that lists destroy what they own.
struct counted {
    static inline int alive = 0;
    counted() { ++alive; }
    ~counted() { --alive; }
};

TEST(List, AddFindCountRemove) {
    list<int> l;
    EXPECT_EQ(l.find(0), nullptr);
    EXPECT_EQ(l.count(), 0);
    auto* first = l.add(std::make_unique<int>(1), 7);
    auto* second = l.add(std::make_unique<int>(2), 7);
    auto* third = l.add(std::make_unique<int>(3), 9);
    EXPECT_EQ(l.count(), 3);
    EXPECT_EQ(l.find(7), first); // the one nearer to the head
    EXPECT_EQ(l.find(9), third);
    EXPECT_EQ(l.find(8), nullptr);
    // Removes the tail, then the head, then the only node left, checking the list's ends after
    // each. A node between two others is removed in the next test.
    l.remove(third);
    EXPECT_EQ(l.tail, second);
    EXPECT_EQ(second->next, nullptr);
    l.remove(first);
    EXPECT_EQ(l.head, second);
    EXPECT_EQ(second->prev, nullptr);
    l.remove(second);
    EXPECT_EQ(l.head, nullptr);
    EXPECT_EQ(l.tail, nullptr);
    EXPECT_EQ(l.count(), 0);
}

TEST(List, DestroysItsItems) {
    {
        // The inner block ends the list's life before the last count is read.
        list<counted> l;
        for (int i = 0; i < 5; ++i)
            l.add(std::make_unique<counted>(), i);
        EXPECT_EQ(counted::alive, 5);
        l.remove(l.find(2));
        EXPECT_EQ(counted::alive, 4);
    }
    EXPECT_EQ(counted::alive, 0);
}

TEST(H8v2Sample, NewResetAndSized) {
    testing::diagnosticCapture capture;
    h8v2_sample s;
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.frames, 0);
    EXPECT_EQ(s.sampleRate, 44100.0f);
    EXPECT_EQ(s.rootKey, 60);
    EXPECT_STREQ(s.name, "empty");
    EXPECT_TRUE(s.channelData[0].empty());

    EXPECT_FALSE(s.setSize(0, 0));
    EXPECT_EQ(capture.text(), "");
    // The exact text expected further down also shows that these two refusals print nothing.
    EXPECT_FALSE(s.setSize(3, 10));
    EXPECT_FALSE(s.setSize(1, -1));

    EXPECT_TRUE(s.setSize(2, 0));
    EXPECT_EQ(capture.text(), "setting sample size: 2 0\n");
    EXPECT_EQ(s.channels, 2);
    // A sample of no frames still gets 64 zeroed values per channel, so the length of a buffer is
    // not the frame count.
    ASSERT_EQ(s.channelData[1].size(), 64u);
    EXPECT_EQ(s.channelData[1][63], 0.0f);

    s.sampleRate = 22050.0f;
    s.rootKey = 48;
    // Reset gives up the second channel but leaves the rate and root key as they were set.
    s.reset();
    EXPECT_EQ(s.channels, 1);
    EXPECT_TRUE(s.channelData[1].empty());
    EXPECT_EQ(s.sampleRate, 22050.0f);
    EXPECT_EQ(s.rootKey, 48);
}

TEST(BankModel, DefaultsAndTerminalRecords) {
    const sf_presetHeader preset;
    // The explicit length of 20 takes in the bytes after the name, so the zero padding is compared
    // too.
    EXPECT_EQ(std::string(preset.name, 20), std::string("EOP") + std::string(17, '\0'));
    const sf_instrumentHeader instrument;
    EXPECT_EQ(std::string(instrument.name, 20), std::string("EOI") + std::string(17, '\0'));
    const sf_data bank;
    EXPECT_EQ(bank.versionMajor, 0);
    EXPECT_STREQ(bank.name, "");
    EXPECT_EQ(bank.samples.count(), 0);
}

TEST(BankModel, FieldTextsArePaddedAndCut) {
    char field[20];
    copyPadded(field, "Piano");
    EXPECT_EQ(std::string(field, 20), "Piano" + std::string(15, '\0'));
    // These 25 letters are cut to 20 and fill the field, leaving no terminating zero.
    copyPadded(field, "abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(std::string(field, 20), "abcdefghijklmnopqrst");
}

} // namespace
} // namespace kelvanorix
