#include "tests/ui/uiTestSupport.h"
#include "ui/pluginChooser.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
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

// The list reads as a musician looks a name up: sorted without regard to case, marking an
// instrument that needs samples loaded first, and narrowed by what is typed in its search
// field, any column matching; Enter there opens the row left.
TEST(PluginChooser, SortsWithoutCaseAndSearches) {
    const std::vector<installedPlugin> instruments = {
        {{"vst2", "/usr/lib/vst/ZynAddSubFX.so", ""}, "ZynAddSubFX", 1},
        {{"vst2", "/usr/lib/vst/amsynth_vst.so", ""}, "amsynth", 1},
        {{"lv2", "/usr/lib/lv2/Kars.lv2", "http://distrho.sf.net/plugins/Kars"}, "Kars", 1},
        {{"lv2", "/usr/lib/lv2/padthv1.lv2", "http://padthv1.sourceforge.net/lv2"}, "padthv1", 1},
        {{"vst2", "/usr/lib/vst/sampler.so", ""}, "sampler", 1, true},
    };
    pluginChooser chooser(nullptr, instruments, [] { return QString(); });
    QStringList order;
    for (int i = 0; i < chooser.InstalledList->topLevelItemCount(); ++i)
        order << chooser.InstalledList->topLevelItem(i)->text(0);
    EXPECT_EQ(order, (QStringList{"amsynth", "Kars", "padthv1", "sampler", "ZynAddSubFX"}));
    // An instrument silent on its probe note is marked, the others are not.
    for (int i = 0; i < chooser.InstalledList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* const item = chooser.InstalledList->topLevelItem(i);
        EXPECT_EQ(item->text(3), item->text(0) == "sampler" ? "silent on a probe note" : "");
    }

    const auto shown = [&chooser] {
        QStringList names;
        for (int i = 0; i < chooser.InstalledList->topLevelItemCount(); ++i)
            if (!chooser.InstalledList->topLevelItem(i)->isHidden())
                names << chooser.InstalledList->topLevelItem(i)->text(0);
        return names;
    };
    chooser.SearchEdit->setText("YN");
    EXPECT_EQ(shown(), (QStringList{"amsynth", "ZynAddSubFX"}));
    chooser.SearchEdit->setText("distrho");
    EXPECT_EQ(shown(), QStringList{"Kars"});
    QTest::keyClick(chooser.SearchEdit, Qt::Key_Return);
    EXPECT_EQ(chooser.chosen(), "http://distrho.sf.net/plugins/Kars");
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
