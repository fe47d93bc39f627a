// The Windows build of the worker, run under Wine, against the Linux worker: the demo instrument
// built as a Windows library records the same frames as the one built for Linux, and a file that
// is no library is refused with the loader's reason.

#include "tests/support/testSupport.h"
#include "workers/workerProtocol.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace kelvanorix {
namespace {

namespace fs = std::filesystem;

// A path as Windows programs under Wine see it: the Unix root is drive Z.
std::string wineView(const fs::path& path) {
    std::string text = "Z:" + fs::absolute(path).string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// Runs a worker on the given messages, expecting exitCode; its answers but progress, decoded,
// one line of fields each.
std::vector<std::string> converse(const std::string& command, const std::string& messages,
                                  testing::temporaryFolder& folder, int exitCode = 0) {
    const std::string input = folder.write("messages", messages);
    const std::string output = folder.file("answers");
    const std::string line = command + " <'" + input + "' >'" + output + "' 2>/dev/null";
    const int status = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == exitCode) << line;
    std::istringstream lines(testing::readFile(output));
    std::vector<std::string> answers;
    for (std::string text; std::getline(lines, text);) {
        std::string joined;
        if (const auto fields = workerProtocol::decode(text))
            for (const std::string& field : *fields)
                joined += (joined.empty() ? "" : " ") + field;
        if (joined.rfind("progress", 0) != 0)
            answers.push_back(joined);
    }
    return answers;
}

class WineWorker : public ::testing::Test {
protected:
    void SetUp() override {
        if (windowsBuild.empty() || wine.empty())
            GTEST_SKIP() << "no Windows build or no Wine given";
    }

    const std::string windowsBuild = testing::environmentValue("KELVANORIX_WINDOWS_BUILD");
    const std::string wine = testing::environmentValue("KELVANORIX_WINE");
    const fs::path linuxWorker =
        fs::canonical("/proc/self/exe").parent_path() / "kelvanorix-worker";
};

// The same recordings, to the byte, from the same code built for each system.
TEST_F(WineWorker, RecordsWhatTheLinuxWorkerRecords) {
    testing::temporaryFolder folder;
    const std::string windowsWorker =
        "'" + wine + "' '" + windowsBuild + "/bin/kelvanorix-worker.exe'";
    const std::string dll = wineView(windowsBuild + "/plugins/kelvanorix-demo.dll");
    auto messages = [&](const std::string& plugin, const std::string& take, bool windows) {
        std::string text = "kelvanorix-worker " + std::to_string(workerProtocol::version) +
                           "\nload vst2 " + workerProtocol::encode(plugin) + " %" +
                           "\nset note-ms 300\nset detect-end 0\n";
        // Two notes of two programs: the second program is set, and the plugin flushed, between.
        const std::vector<std::string> records = {"0 0 48 100 0", "1 3 67 60 0"};
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::string capture = folder.file(take + std::to_string(i) + ".raw");
            text += "record " + records[i] + " " +
                    workerProtocol::encode(windows ? wineView(capture) : capture) + " %\n";
        }
        return text + "quit\n";
    };
    const std::vector<std::string> onWindows =
        converse(windowsWorker, messages(dll, "windows", true), folder);
    const std::vector<std::string> onLinux =
        converse("'" + linuxWorker.string() + "'",
                 messages(testing::demoPluginPath(), "linux", false), folder);
    ASSERT_EQ(onWindows.size(), 4u) << testing::readFile(folder.file("answers"));
    EXPECT_EQ(onWindows[1], "loaded 1 7 6 Kelvanorix Demo 2 1266041957"); // 'KvDe'

    EXPECT_EQ(onWindows, onLinux);
    for (const char* take : {"0", "1"}) {
        const std::string windows =
            testing::readFile(folder.file("windows" + std::string(take) + ".raw"));
        EXPECT_FALSE(windows.empty()) << take;
        EXPECT_TRUE(windows == testing::readFile(folder.file("linux" + std::string(take) + ".raw")))
            << take;
    }
}

// A text file under a library's name: the worker says why Windows would not load it, and ends.
TEST_F(WineWorker, RefusesAFileThatIsNoLibrary) {
    testing::temporaryFolder folder;
    const std::string text = folder.write("notes.dll", "not a library");
    const std::string command = "'" + wine + "' '" + windowsBuild + "/bin/kelvanorix-worker.exe'";
    const std::vector<std::string> answers =
        converse(command,
                 "kelvanorix-worker " + std::to_string(workerProtocol::version) + "\nload vst2 " +
                     workerProtocol::encode(wineView(text)) + " %\n",
                 folder, 1);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].rfind("failed ", 0), 0u) << answers[1];
    EXPECT_NE(answers[1].find("notes.dll"), std::string::npos) << answers[1];
}

} // namespace
} // namespace kelvanorix
