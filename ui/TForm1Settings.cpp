// The main window's settings: read into a dump's settings, checked for the status line,
// remembered between runs, and brought back to a first start's.

#include "dump/pluginLoading.h"
#include "kernel/machineHost.h"
#include "platform/temporaryFile.h"
#include "record/choiceNames.h"
#include "record/dumpPlan.h"
#include "record/pluginKinds.h"
#include "record/pluginMachines.h"
#include "record/programChoice.h"
#include "record/valueLists.h"
#include "record/velocityLayers.h"
#include "ui/TForm1.h"
#include "ui/TForm2.h"
#include "ui/keyboardStrip.h"
#include "ui/userFolders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <memory>
#include <thread>

namespace kelvanorix {

namespace {

// A worker for every core the machine has.
int coreCount() {
    // hardware_concurrency may return 0 when the core count is unknown; the floor of 1 still
    // leaves one worker.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Indexed by RateBox's current index, and saveSettings stores that index, not the rate: reordering
// this table would change what a remembered setting means.
constexpr int rates[] = {44100, 48000, 88200, 96000};
// ResponseBox's items, and the output dialog's formats in the order it numbers them.
constexpr velocityResponse responses[] = {velocityResponse::linear, velocityResponse::exponential,
                                          velocityResponse::logarithmic};
// The formats an earlier version kept by number.
constexpr outputFormat formats[] = {outputFormat::wavSeries, outputFormat::soundFont,
                                    outputFormat::sfz, outputFormat::decentSampler};

// settings write formats, the first as its format; none: the bank.
void useFormats(dumpSettings& settings, const std::vector<outputFormat>& formats) {
    // An empty list gives soundFont and no further formats, since begin + 0 is already the end.
    // {sfz, wavSeries} gives format sfz and alsoFormats {wavSeries}, so the first format is never
    // listed twice.
    settings.format = formats.empty() ? outputFormat::soundFont : formats.front();
    settings.alsoFormats.assign(formats.begin() + (formats.empty() ? 0 : 1), formats.end());
}

// "sfz,dspreset", as the settings keep them.
QString formatsText(const std::vector<outputFormat>& formats) {
    // Passing through useFormats means an empty list is written as the bank, the same choice a
    // dump would make.
    dumpSettings settings;
    useFormats(settings, formats);
    return QString::fromStdString(formatList(settings));
}

// The remembered settings: the user's own, or those of a file (the tests').
std::unique_ptr<QSettings> settingsStore(const QString& file) {
    if (file.isEmpty())
        return std::make_unique<QSettings>("Kelvanorix", "Kelvanorix");
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace

// The controls' settings with the output dialog's three answers on top. useFormats runs a second
// time here: the formats checked in the dialog replace the lastFormats that controlSettings filled
// in.
dumpSettings TForm1::readSettings(const TForm2& dialog) const {
    dumpSettings s = controlSettings();
    s.outDirectory = dialog.outDirectory;
    s.outBaseName = dialog.outBaseName;
    useFormats(s, dialog.outFormats);
    return s;
}

// Builds the settings from the controls afresh on each call, so the status line and a dump read
// the same values. Nothing is refused here: text that does not parse loses its error, and
// inputProblem reads it again to report it. The output folder and base name are left for
// readSettings.
dumpSettings TForm1::controlSettings() const {
    dumpSettings s;
    s.startNoteIndex = ComboBox1->currentIndex();
    s.startOctaveIndex = ComboBox2->currentIndex();
    s.endNoteIndex = ComboBox3->currentIndex();
    s.endOctaveIndex = ComboBox4->currentIndex();
    // These two come from members, while saveSettings stores the state of CheckBox2 and CheckBox1
    // under the same names: the members must follow the boxes before settings are read.
    s.singleNote = singleNote;
    s.detectNoteEnd = detectNoteEnd;
    s.keyDownMs = editNumber(Edit1->text().toStdString());
    s.noteTimeMs = editNumber(Edit2->text().toStdString());
    s.velocity = editNumber(Edit3->text().toStdString());
    s.noteStep = StepBox->value();
    // A layer count above 0 wins over typed velocities. With neither, velocities stays as
    // dumpSettings starts it and the single velocity read above is what the controls give. The
    // clamp turns the -1 of a box with nothing chosen into the first response.
    if (LayerCountBox->value() > 0)
        s.velocities =
            velocityLayers(LayerCountBox->value(),
                           responses[std::clamp(ResponseBox->currentIndex(), 0, 2)], 1, 127)
                .values;
    else if (!LayersEdit->text().trimmed().isEmpty())
        s.velocities = parseVelocities(LayersEdit->text().trimmed().toStdString()).values;
    s.roundRobins = RoundRobinBox->value();
    useFormats(s, lastFormats); // until the output dialog says
    // Presets may be typed by name, so they are resolved against the loaded plugin's own program
    // names. Without a plugin the text is passed over and programs keeps its initial value.
    if (const machineBody* machine = host->machineAt(machineHost::masterSlot);
        machine && !PresetList->text().trimmed().isEmpty())
        s.programs =
            parsePrograms(PresetList->text().trimmed().toStdString(), programNamesOf(*machine))
                .values;
    // A typed 0 becomes 1 here, so checkSettings does not see it. That is why inputProblem tests
    // the text of the box itself.
    s.maxNoteMs = std::max(1L, editNumber(MaxNoteEdit->text().toStdString()));
    s.endThresholdDb = ThresholdBox->value();
    s.relativeEnd = RelativeBox->isChecked();
    s.silentGap = GapBox->currentIndex() == 1;
    s.findLoops = LoopBox->isChecked();
    s.releaseSamples = ReleaseBox->isChecked();
    s.removeDc = DcBox->isChecked();
    s.velocityTrack = choiceAt(trackingChoices, TrackingBox->currentIndex());
    s.samples = choiceAt(sampleFormatChoices, BitsBox->currentIndex());
    // The clamp keeps the index inside the table: -1, nothing chosen, reads as 44100.
    s.sampleRate = rates[std::clamp(RateBox->currentIndex(), 0, 3)];
    s.normalize = choiceAt(normalizationChoices, NormalizeBox->currentIndex());
    s.jobs = JobsBox->value();
    // Only the path goes into the settings; soundCopy stays with the window. An empty path means
    // that no sound was opened.
    s.soundFile = soundCopy ? soundCopy->path() : std::string();
    keepLoadChoices(loadedWith, s);
    return s;
}

// Finds the first problem in what was typed, the part controlSettings passes over in silence. An
// empty string means there is none.
QString TForm1::inputProblem() const {
    // Typed layers count only while the layer count is 0, the same precedence as in
    // controlSettings, so bad text in the disabled box does not hold up a dump.
    if (const QString layers = LayersEdit->text().trimmed();
        !layers.isEmpty() && LayerCountBox->value() == 0 &&
        !parseVelocities(layers.toStdString()).error.empty())
        return "The velocity layers must rise from 1 to 127, at most 16 of them, such as "
               "40,80,127.";
    const machineBody* const machine = host->machineAt(machineHost::masterSlot);
    if (const QString presets = PresetList->text().trimmed(); machine && !presets.isEmpty()) {
        const valueList programs = parsePrograms(presets.toStdString(), programNamesOf(*machine));
        // Program numbers start at 0: a plugin with 8 presets is told "0 to 7". One with no
        // presets gets its own sentence, as the range would read "0 to -1".
        if (!programs.error.empty())
            return machine->nPrograms == 0
                       ? "The plugin has no presets to record in turn."
                       : QString("The presets to record are numbers and ranges from 0 to %1, "
                                 "or names, such as 0-3,7,Tubular Pad, or all.")
                             .arg(machine->nPrograms - 1);
    }
    if (editNumber(MaxNoteEdit->text().toStdString()) < 1)
        return "The longest note must be at least 1 ms.";
    return {};
}

// Gives the one sentence the status line shows, or an empty string when a dump can start. The
// first problem found wins: the missing plugin, then the values checkSettings refuses, then a
// preset list beside a single preset's sound, then the typed text. The plugin comes first because
// the preset checks need its program names.
QString TForm1::settingsProblem() const {
    if (!host->machineAt(machineHost::masterSlot))
        return "No plugin loaded: File > Load VST plugin.";
    switch (checkSettings(controlSettings())) {
    case settingsFault::startAboveEnd:
        return "The start note lies above the end note: nothing would be recorded.";
    case settingsFault::velocityOutOfRange:
        return "The velocity must be from 1 to 127.";
    case settingsFault::negativeKeyDown:
    case settingsFault::negativeNoteTime:
        return "Times cannot be negative.";
    case settingsFault::tooManyRecordings:
        return QString::fromStdString(
            tooManyRecordingsText(controlSettings(), "the command line's --max-recordings"));
    // These cases leave the switch without a message, and the checks below still run.
    case settingsFault::stepOutOfRange: // the controls hold none of these
    case settingsFault::switchesOutOfRange:
    case settingsFault::noLongestNote:
    case settingsFault::takesOutOfRange:
    case settingsFault::none:
        break;
    }
    // A sound that is a bank may be combined with a list of presets; one that holds a single
    // preset may not.
    if (soundCopy && !soundIsBank && !PresetList->text().trimmed().isEmpty())
        return "The sound opened is one preset's: clear the list of presets to dump it.";
    return inputProblem();
}

namespace {
// The most recordings the keyboard strip draws: more are too narrow to see.
constexpr long long stripRecordings = 20000;
} // namespace

// Brings the window in line with the controls: which boxes are enabled, the keyboard strip and the
// status text. The strip is redrawn only when the settings have no problem; until then it keeps
// the last plan shown.
void TForm1::updateStatus() {
    // A control whose value the dump would not use is not offered: the note time goes with
    // note-end detection off, the single velocity with no layers.
    Edit2->setEnabled(!CheckBox1->isChecked());
    const bool counted = LayerCountBox->value() > 0;
    LayersEdit->setEnabled(!counted);
    ResponseBox->setEnabled(counted);
    Edit3->setEnabled(!counted && LayersEdit->text().trimmed().isEmpty());
    QString text = settingsProblem();
    if (text.isEmpty()) {
        // Counted, not planned, on every change: the strip draws the plan of the first program
        // alone once the whole would be more than it can show.
        dumpSettings s = controlSettings();
        // The count is taken before the programs are cut, so the label stays true. With 30000
        // recordings over 128 programs the strip plans the first program alone, while the label
        // says 30000. A single program is drawn whole, whatever its count.
        const long long count = recordingCount(s);
        if (count > stripRecordings && s.programs.size() > 1)
            s.programs.resize(1);
        // One empty name for each program, counted after the cut above: the two lists must have
        // the same length.
        Strip->showPlan(dumpPlan(s, std::vector<std::string>(s.programs.size())));
        text = QString("Ready: %1 recording%2.").arg(count).arg(count == 1 ? "" : "s");
    }
    Label7->setText(text);
}

// Resets the recording controls only. The remembered plugin, its folder, the output folder and
// lastFormats stay as they are.
void TForm1::DefaultsButtonClick() {
    ComboBox1->setCurrentIndex(0);
    ComboBox2->setCurrentIndex(3);
    ComboBox3->setCurrentIndex(0);
    ComboBox4->setCurrentIndex(4);
    // The boxes saved as singleNote and detectNoteEnd. With note-end detection on, updateStatus
    // disables the note time in Edit2.
    CheckBox2->setChecked(true);
    CheckBox1->setChecked(true);
    Edit1->setText("1000");
    Edit2->setText("2000");
    Edit3->setText("127");
    StepBox->setValue(1);
    LayersEdit->clear();
    LayerCountBox->setValue(0);
    ResponseBox->setCurrentIndex(0);
    RoundRobinBox->setValue(1);
    PresetList->clear();
    MaxNoteEdit->setText("60000");
    ThresholdBox->setValue(-40.0);
    RelativeBox->setChecked(false);
    GapBox->setCurrentIndex(0);
    LoopBox->setChecked(false);
    ReleaseBox->setChecked(false);
    BitsBox->setCurrentIndex(0);
    RateBox->setCurrentIndex(0);
    NormalizeBox->setCurrentIndex(0);
    JobsBox->setValue(coreCount());
    TrackingBox->setCurrentIndex(0);
    DcBox->setChecked(false);
}

// Sets only what a looped multisample over a range of notes depends on. Velocity, layers, presets,
// sample rate and bit depth keep what the user chose, so this can be pressed after setting them.
void TForm1::MultisampleButtonClick() {
    ComboBox1->setCurrentIndex(0); // C2 .. C6
    ComboBox2->setCurrentIndex(2);
    ComboBox3->setCurrentIndex(0);
    ComboBox4->setCurrentIndex(6);
    CheckBox2->setChecked(false);
    // Every third key of the 49 from C2 to C6 makes 17 notes, both ends included.
    StepBox->setValue(3);
    CheckBox1->setChecked(true);
    // Held long enough for a pad to settle; a note still changing is held on until it is
    // steady, as the sustain loops need.
    Edit1->setText("3000");
    // Tails are kept to -60 dB below each note's peak, as a player fading them expects.
    ThresholdBox->setValue(-60.0);
    RelativeBox->setChecked(true);
    LoopBox->setChecked(true);
    NormalizeBox->setCurrentIndex(1);
    JobsBox->setValue(coreCount());
}

// Stores what the controls hold, not the parsed settings, so text that does not parse comes back
// as it was typed. Combo boxes are stored by index, so their items must keep their order. A key
// added here needs its counterpart in restoreSettings, or in enterOutputFolder for the output
// folder.
void TForm1::saveSettings() const {
    // QSettings writes pending changes when it is destroyed, so the values reach the store at the
    // latest when this pointer goes out of scope.
    const std::unique_ptr<QSettings> store = settingsStore(settingsFile);
    const std::pair<const char*, QVariant> values[] = {
        {"startNote", ComboBox1->currentIndex()},
        {"startOctave", ComboBox2->currentIndex()},
        {"endNote", ComboBox3->currentIndex()},
        {"endOctave", ComboBox4->currentIndex()},
        {"singleNote", CheckBox2->isChecked()},
        {"detectNoteEnd", CheckBox1->isChecked()},
        {"keyDownMs", Edit1->text()},
        {"noteMs", Edit2->text()},
        {"velocity", Edit3->text()},
        {"step", StepBox->value()},
        {"layers", LayersEdit->text()},
        {"layerCount", LayerCountBox->value()},
        {"velocityResponse", ResponseBox->currentIndex()},
        {"roundRobins", RoundRobinBox->value()},
        {"presets", PresetList->text()},
        {"maxNoteMs", MaxNoteEdit->text()},
        {"endThreshold", ThresholdBox->value()},
        {"relative", RelativeBox->isChecked()},
        {"gap", GapBox->currentIndex()},
        {"loops", LoopBox->isChecked()},
        {"releaseSamples", ReleaseBox->isChecked()},
        {"bits", BitsBox->currentIndex()},
        {"rate", RateBox->currentIndex()},
        {"normalize", NormalizeBox->currentIndex()},
        {"jobs", JobsBox->value()},
        {"velocityTracking", TrackingBox->currentIndex()},
        {"removeDc", DcBox->isChecked()},
        {"pluginFolder", pluginFolder},
        {"plugin", lastPlugin},
        {"outputFolder", QDir::currentPath()},
        {"formats", formatsText(lastFormats)},
    };
    for (const auto& [key, value] : values)
        store->setValue(key, value);
}

// Puts the remembered values back into the controls. A key that is not in the store leaves its
// control as it stands, so a partly filled store works too. The output folder is not handled here
// but in enterOutputFolder.
void TForm1::restoreSettings() {
    const std::unique_ptr<QSettings> store = settingsStore(settingsFile);
    // The stored index is held to the items the box has: 9 in a box of four becomes 3, and text
    // that is no number reads as 0. The boxes must have their items before this runs.
    const auto index = [&](QComboBox* box, const char* key) {
        if (store->contains(key))
            box->setCurrentIndex(std::clamp(store->value(key).toInt(), 0, box->count() - 1));
    };
    const auto check = [&](QCheckBox* box, const char* key) {
        if (store->contains(key))
            box->setChecked(store->value(key).toBool());
    };
    const auto text = [&](QLineEdit* edit, const char* key) {
        if (store->contains(key))
            edit->setText(store->value(key).toString());
    };
    // First: the status line counts the takes of the format.
    if (store->contains("formats")) {
        // A list that yields no known format leaves lastFormats alone rather than emptying it.
        if (const std::vector<outputFormat> named =
                formatsNamed(store->value("formats").toString().toStdString());
            !named.empty())
            lastFormats = named;
    } else if (store->contains("format")) { // as an earlier version kept the one format
        // The single number is read only when "formats" is absent: 2 gives sfz, and anything above
        // 3 is held to decentSampler.
        lastFormats = {formats[std::clamp(store->value("format").toInt(), 0, 3)]};
    }
    index(ComboBox1, "startNote");
    index(ComboBox2, "startOctave");
    index(ComboBox3, "endNote");
    index(ComboBox4, "endOctave");
    check(CheckBox2, "singleNote");
    check(CheckBox1, "detectNoteEnd");
    text(Edit1, "keyDownMs");
    text(Edit2, "noteMs");
    text(Edit3, "velocity");
    // Spin boxes hold a value to their own range, so these need no clamp as the combo boxes do.
    if (store->contains("step"))
        StepBox->setValue(store->value("step").toInt());
    text(LayersEdit, "layers");
    for (const auto& [box, key] :
         {std::pair{LayerCountBox, "layerCount"}, std::pair{RoundRobinBox, "roundRobins"}})
        if (store->contains(key))
            box->setValue(store->value(key).toInt());
    index(ResponseBox, "velocityResponse");
    text(PresetList, "presets");
    text(MaxNoteEdit, "maxNoteMs");
    if (store->contains("endThreshold"))
        ThresholdBox->setValue(store->value("endThreshold").toDouble());
    check(RelativeBox, "relative");
    index(GapBox, "gap");
    check(LoopBox, "loops");
    check(ReleaseBox, "releaseSamples");
    index(BitsBox, "bits");
    index(RateBox, "rate");
    index(NormalizeBox, "normalize");
    if (store->contains("jobs"))
        JobsBox->setValue(store->value("jobs").toInt());
    index(TrackingBox, "velocityTracking");
    check(DcBox, "removeDc");
    if (store->contains("pluginFolder"))
        pluginFolder = store->value("pluginFolder").toString();
    // Read without asking whether the key exists: without one, lastPlugin becomes empty and
    // reloadLastPlugin finds no file to load.
    lastPlugin = store->value("plugin").toString();
    // Runs after all the values are in, so that the status describes the restored set as a whole.
    updateStatus();
}

void TForm1::reloadLastPlugin() {
    // A plugin removed since is forgotten without a word; one that no longer loads says why.
    const QString plugin = lastPlugin;
    std::string whyNot;
    // kind is null when the text names no known kind of plugin; what is left then is the test for
    // a file below.
    const pluginKind* const kind = kindOf(referenceFor(plugin.toStdString(), whyNot));
    // An instrument played in real time is loaded when asked for: loading it plays a note.
    const bool installed = kind && !kind->namesAFile() && !kind->playsInRealTime();
    // A kind that names no file has no path to look for and is loaded directly. Otherwise the
    // plugin must be an existing absolute path: a relative one would depend on the current folder,
    // which enterOutputFolder and the output dialog change.
    if (installed || (QFileInfo(plugin).isAbsolute() && QFileInfo::exists(plugin)))
        loadPlugin(plugin);
}

// Makes the remembered folder the process's current one, which is where the output dialog opens.
// If it is gone or cannot be entered, the default folder is made and entered; if that cannot be
// made either, the process stays where it is.
void TForm1::enterOutputFolder() {
    const QString kept = settingsStore(settingsFile)->value("outputFolder").toString();
    if (!kept.isEmpty() && QFileInfo(kept).isDir() && QDir::setCurrent(kept))
        return;
    if (const QString music = defaultOutputFolder(); makeFolder(music))
        QDir::setCurrent(music);
}

} // namespace kelvanorix
