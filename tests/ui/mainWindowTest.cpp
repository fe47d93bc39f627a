/*
 * Drives a real main window through its own click handlers and controls, then compares what a user
 * would see (title, lists, status text, message boxes) with what the window holds, such as its
 * flags and slot 0 of its host. GoogleTest builds a new fixture for each test, so a window never
 * carries state from one test to the next, but the steps inside a test build on each other.
 * Plugins go in through load(), which answers the window's file chooser with a path. Whether a
 * plugin runs in a worker or in this process depends on workerProgram, where an empty string means
 * this process, so it has to be set before the load.
 */
#include "tests/plugins/fixtureLog.h"
#include "tests/ui/uiTestSupport.h"
#include "ui/TForm3.h"
#include "vsthost/vstInterface.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace kelvanorix {
namespace {

using testing::WindowTest;

// Keeps the order of the box, so that one joined string checks the number, the texts and the order
// of the entries together.
QStringList items(const QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

TEST_F(WindowTest, StateAfterStartUp) {
    EXPECT_EQ(window.windowTitle(), "Kelvanorix");
    EXPECT_EQ(window.ComboBox5->count(), 0);
    struct row {
        const QComboBox* box;
        QString selected;
        bool enabled;
        int count;
    };
    // The two end lists start filled but disabled, because a single note is the setting at
    // start-up.
    const row rows[] = {
        {window.ComboBox1, "C", true, 12},
        {window.ComboBox2, "3", true, 9},
        {window.ComboBox3, "C", false, 12},
        {window.ComboBox4, "4", false, 9},
    };
    for (const row& r : rows) {
        EXPECT_EQ(r.box->currentText(), r.selected) << r.box->objectName().toStdString();
        EXPECT_EQ(r.box->isEnabled(), r.enabled) << r.box->objectName().toStdString();
        EXPECT_EQ(r.box->count(), r.count);
    }
    EXPECT_EQ(items(window.ComboBox1).join(","), "C,C#,D,D#,E,F,F#,G,G#,A,A#,B");
    EXPECT_TRUE(window.CheckBox2->isChecked());
    EXPECT_TRUE(window.CheckBox1->isChecked());
    // The flags are members beside the check boxes, so both are checked: one could change without
    // the other.
    EXPECT_TRUE(window.singleNote);
    EXPECT_TRUE(window.detectNoteEnd);
    EXPECT_EQ(window.Edit1->text(), "1000");
    EXPECT_EQ(window.Edit2->text(), "2000");
    EXPECT_EQ(window.Edit3->text(), "127");
    EXPECT_EQ(window.ProgressBar1->value(), 0);
    EXPECT_EQ(window.ProgressBar1->maximum(), 100);
    EXPECT_EQ(window.Button1->text(), "&Dump");
    EXPECT_EQ(window.Label7->text(), "No plugin loaded: File > Load VST plugin.");
    EXPECT_EQ(window.Image1->pixmap().size(), QSize(151, 42));
    EXPECT_TRUE(window.host->isSlotFree(0));
    EXPECT_FALSE(window.dumping());
}

TEST_F(WindowTest, SingleNoteTogglesTheEndLists) {
    // Picked while the list is still disabled, so that the last check can show that switching the
    // range on and off keeps the choice.
    window.ComboBox3->setCurrentIndex(5);
    window.CheckBox2->click();
    EXPECT_FALSE(window.singleNote);
    EXPECT_TRUE(window.ComboBox3->isEnabled());
    EXPECT_TRUE(window.ComboBox4->isEnabled());
    window.CheckBox2->click();
    EXPECT_TRUE(window.singleNote);
    EXPECT_FALSE(window.ComboBox3->isEnabled());
    EXPECT_EQ(window.ComboBox3->currentIndex(), 5);
    window.CheckBox1->click();
    EXPECT_FALSE(window.detectNoteEnd);
}

// The order of the loads matters: the failures and the cancelled dialog come after a good load, so
// that there is an instrument for them to leave alone.
TEST_F(WindowTest, LoadingPlugins) {
    load(testing::demoPluginPath());
    EXPECT_EQ(window.windowTitle(), "Kelvanorix - Kelvanorix Demo");
    EXPECT_EQ(items(window.ComboBox5).join(","),
              "0: Soft Sine,1: Bright Saw,2: Hollow Square,3: Warm Pad,4: Pluck,5: Organ");
    EXPECT_EQ(window.ComboBox5->currentIndex(), 0);

    // A plugin without a name leaves the title ending in the separator, and one without programs
    // empties the list the demo had filled.
    load(testing::fixturePath("noPrograms"));
    EXPECT_EQ(window.windowTitle(), "Kelvanorix - ");
    EXPECT_EQ(window.ComboBox5->count(), 0);

    load(testing::demoPluginPath());
    testing::temporaryFolder folder;
    // The file holds 10 bytes, less than the header of a shared library, hence "file too short"
    // from the system's loader.
    load(folder.write("broken.so", "no library"));
    // The reason comes on a second line, in the loader's words.
    EXPECT_EQ(messageTexts(),
              std::vector<std::string>{"Error while loading VST plugin.\n" +
                                       folder.file("broken.so") + ": file too short"});
    EXPECT_EQ(messages.messages[0].second, "Kelvanorix");
    EXPECT_EQ(window.windowTitle(), "Kelvanorix - Kelvanorix Demo");
    EXPECT_EQ(window.ComboBox5->count(), 6);
    EXPECT_FALSE(window.host->isSlotFree(0));

    load(""); // the dialog cancelled
    EXPECT_EQ(window.windowTitle(), "Kelvanorix - Kelvanorix Demo");
    // Still the one message of the broken library: cancelling adds none.
    EXPECT_EQ(messages.messages.size(), 1u);

    load(testing::fixturePath("effect"));
    EXPECT_EQ(messageTexts().back(), "Effect is an effect, not an instrument.");
    EXPECT_EQ(window.windowTitle(), "Kelvanorix - Kelvanorix Demo");
    EXPECT_EQ(window.ComboBox5->count(), 6);
    EXPECT_FALSE(window.host->isSlotFree(0));
}

// An effect of any kind, loaded over an instrument, is refused in one sentence naming it, and
// the instrument stays loaded at the preset it was on, in workers and in this process.
TEST_F(WindowTest, AnEffectOfEveryKindLeavesTheInstrumentLoaded) {
    const std::string fixtures =
        std::filesystem::path(testing::fixturePath("effect")).parent_path().string();
    struct row {
        std::string plugin;
        std::string says;
    };
    // A path names a library, the part after "#" picks one plugin out of a bundle, and a URI names
    // a plugin without any path.
    std::vector<row> rows = {
        {testing::fixturePath("effect"), "Effect is an effect, not an instrument."},
        {"/usr/lib/vst/MVerb-vst.so", "MVerb is an effect, not an instrument."},
        {"/usr/lib/vst/lsp-plugins/comp-delay-mono.so",
         "LSP Delay Compensator Mono [VST] is an effect, not an instrument."},
        {"http://distrho.sf.net/plugins/MVerb", "MVerb is an effect, not an instrument."},
        {fixtures + "/vst3/fixtures.vst3#Fixture Effect",
         "Fixture Effect is an effect, not an instrument."},
        {fixtures + "/clap/fixtures.clap#kelvanorix.fixture.effect",
         "Fixture Effect is an effect, not an instrument."},
    };
    // Without this variable the six rows above are the whole test; with it the Windows effect is a
    // seventh.
    if (const char* const windows = std::getenv("KELVANORIX_WINDOWS_BUILD"))
        rows.push_back({std::string(windows) + "/plugins/test/effect.dll",
                        "Effect is an effect, not an instrument."});
    // Kept because the second pass empties workerProgram, and an empty one cannot tell which
    // program it was.
    const std::string worker = window.workerProgram;
    for (const bool inProcess : {false, true}) {
        window.workerProgram = inProcess ? std::string() : worker;
        for (const row& r : rows) {
            // Only the Windows worker loads a Windows plugin. LSP's libraries leak when unloaded
            // at once, in a module gone before LeakSanitizer could name it: workers only.
            if (inProcess &&
                (r.plugin.ends_with(".dll") || r.plugin.find("lsp-") != std::string::npos))
                continue;
            // Loaded again for every row, so that a row that fails cannot spoil the next one's
            // starting point.
            load(testing::demoPluginPath());
            window.ComboBox5->setCurrentIndex(3);
            // Moving the list from code does not send the signal a user's pick sends, so the
            // handler is called by hand; without it the program would not follow the list to 3.
            window.ComboBox5Select(3);
            // Leaves just the messages of the load below, which must be exactly one.
            messages.messages.clear();
            load(r.plugin);
            EXPECT_EQ(messageTexts(), std::vector<std::string>{r.says}) << r.plugin;
            EXPECT_EQ(window.windowTitle(), "Kelvanorix - Kelvanorix Demo") << r.plugin;
            EXPECT_EQ(window.ComboBox5->count(), 6) << r.plugin;
            EXPECT_EQ(window.ComboBox5->currentText(), "3: Warm Pad") << r.plugin;
            // An ASSERT, since the next line reads through the machine in slot 0.
            ASSERT_FALSE(window.host->isSlotFree(0)) << r.plugin;
            EXPECT_EQ(window.host->machineAt(0)->currentProgram, 3) << r.plugin;
            EXPECT_TRUE(window.host->isSlotFree(machineHost::slotCount - 1)) << r.plugin;
            EXPECT_TRUE(window.Label7->text().startsWith("Ready")) << r.plugin;
        }
    }
}

// In this process the plugin is told at once; with workers, the stand-in the window holds
// remembers the program the workers are to record.
TEST_F(WindowTest, PickingAPresetSelectsTheProgram) {
    const std::string worker = window.workerProgram;
    window.workerProgram.clear();
    load(testing::fixturePath("recorder"));
    fixture::log& log = testing::fixtureLog("recorder");
    // Drops the calls made while loading. The single call expected below then also shows that
    // setCurrentIndex alone tells the plugin nothing.
    log.clear();
    window.ComboBox5->setCurrentIndex(2);
    window.ComboBox5->activated(2); // as the user's pick announces it
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].opcode, vst::effSetProgram);
    EXPECT_EQ(log.calls[0].value, 2);

    window.workerProgram = worker;
    load(testing::fixturePath("recorder"));
    window.ComboBox5->setCurrentIndex(1);
    window.ComboBox5->activated(1);
    EXPECT_EQ(window.host->machineAt(0)->currentProgram, 1);
}

TEST_F(WindowTest, AboutBoxOpensAndCloses) {
    // Set up before the click, because the About box is modal: About1Click returns only once the
    // box is closed, and the timer fires inside the box's own event loop.
    QTimer::singleShot(0, [] {
        auto* about = qobject_cast<TForm3*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle(), "Kelvanorix 0.2c - About");
        EXPECT_EQ(about->Label1->text(), "Alpha version! You are using it at your own risk!");
        about->Button1->click();
    });
    window.About1Click();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WindowTest, ExitClosesTheWindow) {
    // A window that was never shown is not visible either, so without this the last check would
    // prove nothing.
    window.show();
    EXPECT_TRUE(window.isVisible());
    window.Exit1->trigger();
    EXPECT_FALSE(window.isVisible());
}

// The seed's controls keep their tab order; the others come between them.
TEST_F(WindowTest, TheSeedsTabOrderStays) {
    const std::vector<QWidget*> seed = {window.ComboBox1, window.ComboBox2, window.ComboBox3,
                                        window.ComboBox4, window.CheckBox2, window.Edit1,
                                        window.Edit2,     window.CheckBox1, window.ComboBox5,
                                        window.Button1,   window.Edit3};
    std::vector<QWidget*> met;
    QWidget* w = window.ComboBox1;
    // The focus chain is a ring that also holds the other controls. The walk notes each seed
    // control at its first meeting and skips the rest; the limit of 200 steps ends it if one of
    // them is not in the ring.
    for (int step = 0; step < 200 && met.size() < seed.size(); ++step, w = w->nextInFocusChain())
        if (std::find(seed.begin(), seed.end(), w) != seed.end() &&
            std::find(met.begin(), met.end(), w) == met.end())
            met.push_back(w);
    EXPECT_EQ(met, seed);
}

} // namespace
} // namespace kelvanorix
