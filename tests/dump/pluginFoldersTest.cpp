#include "dump/pluginFolders.h"
#include "tests/support/testSupport.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {
namespace {

// Sets an environment variable for the life of the object, then puts back what was there.
class environmentSetting {
public:
    environmentSetting(const char* name, const std::string& value) : name(name) {
        if (const char* const before = std::getenv(name))
            previous = before;
        setenv(name, value.c_str(), 1);
    }
    ~environmentSetting() {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }
    environmentSetting(const environmentSetting&) = delete;
    environmentSetting& operator=(const environmentSetting&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

// VST_PATH first, in its order, each folder once and only those that exist; then the user's,
// the system's and Wine's.
TEST(PluginFolders, WhereHostsLookInTheirOrder) {
    testing::temporaryFolder folder;
    for (const char* made : {"a", "b", "home/.vst", "prefix/drive_c/Program Files/VSTPlugins"})
        std::filesystem::create_directories(folder.file(made));
    const environmentSetting path("VST_PATH", folder.file("b") + ":" + folder.file("missing") +
                                                  "::" + folder.file("a") + ":" + folder.file("b"));
    const environmentSetting home("HOME", folder.file("home"));
    const environmentSetting prefix("WINEPREFIX", folder.file("prefix"));
    std::vector<std::string> expected = {folder.file("b"), folder.file("a"),
                                         folder.file("home") + "/.vst"};
    for (const char* system : {"/usr/lib/vst", "/usr/local/lib/vst"})
        if (std::filesystem::is_directory(system))
            expected.push_back(system);
    expected.push_back(folder.file("prefix") + "/drive_c/Program Files/VSTPlugins");
    EXPECT_EQ(pluginFolders(), expected);
}

} // namespace
} // namespace kelvanorix
