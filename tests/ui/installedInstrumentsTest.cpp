#include "tests/ui/uiTestSupport.h"
#include "ui/pluginChooser.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace kelvanorix {
namespace {

const std::vector<installedPlugin> twoInstruments = {
    {{"vst2", "/usr/lib/vst/Nekobi-vst.so", ""}, "Nekobi-vst", 1},
    {{"lv2", "/usr/lib/lv2/Nekobi.lv2", "http://distrho.sf.net/plugins/Nekobi"}, "Nekobi", 1},
};

// Each instrument is a row, named by what loads it: an LV2 plugin's URI, a VST library's path;
// Open waits for a row, and Browse… gives the file dialog's path.
TEST(PluginChooser, NamesEachInstrumentByWhatLoadsIt) {
    const struct {
        QString format;
        QString gives;
    } rows[] = {{"LV2", "http://distrho.sf.net/plugins/Nekobi"},
                {"VST", "/usr/lib/vst/Nekobi-vst.so"}};
    for (const auto& row : rows) {
        pluginChooser chooser(nullptr, twoInstruments, [] { return QString(); });
        ASSERT_EQ(chooser.InstalledList->topLevelItemCount(), 2);
        EXPECT_FALSE(chooser.OpenButton->isEnabled());
        for (int i = 0; i < 2; ++i)
            if (chooser.InstalledList->topLevelItem(i)->text(1) == row.format)
                chooser.InstalledList->setCurrentItem(chooser.InstalledList->topLevelItem(i));
        EXPECT_TRUE(chooser.OpenButton->isEnabled());
        chooser.OpenButton->click();
        EXPECT_EQ(chooser.result(), QDialog::Accepted);
        EXPECT_EQ(chooser.chosen(), row.gives);
    }
    pluginChooser browsing(nullptr, twoInstruments, [] { return QString("/tmp/Other.so"); });
    browsing.BrowseButton->click();
    EXPECT_EQ(browsing.chosen(), "/tmp/Other.so");
}

// The window loads an LV2 plugin named by its URI, its presets as its programs.
class Lv2Window : public testing::WindowTest {};

TEST_F(Lv2Window, LoadsAnLv2PluginByItsUri) {
    load("urn:kelvanorix:fixture:sine");
    EXPECT_TRUE(messageTexts().empty()) << messageTexts().front();
    EXPECT_EQ(window.windowTitle(), "Kelvanorix - Fixture Sine");
    ASSERT_EQ(window.ComboBox5->count(), 2);
    EXPECT_EQ(window.ComboBox5->itemText(0), "0: Loud");
    EXPECT_EQ(window.ComboBox5->itemText(1), "1: Quiet");
}

} // namespace
} // namespace kelvanorix
