// The main window's controls and how they are laid out: Qt layouts that grow with the window and
// the font, the seed's controls with their captions and tab order, and every option of the
// command line beside them.

#include "ui/TForm1.h"
#include "ui/banner.h"
#include "ui/keyboardStrip.h"
#include "ui/soundPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace kelvanorix {

namespace {

// The twelve semitones upwards from C, so an entry's index is its distance in semitones from the
// octave's C: C is 0, F# is 6, B is 11. The start and end boxes are both filled from here, and
// buildControls picks their first notes by index, so the order has to stay.
QStringList noteItems() {
    return {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
}

// Each entry's index equals the octave it shows, so index 3 is octave 3. A list that began at
// another octave would shift the start and end notes that buildControls sets by index.
QStringList octaveItems() {
    return {"0", "1", "2", "3", "4", "5", "6", "7", "8"};
}

// The parent given here owns the box. Qt makes the first item current when items are added to an
// empty box, so a box from here starts on its first entry until something selects another.
QComboBox* comboBox(QWidget* in, const QStringList& items) {
    auto* box = new QComboBox(in);
    box->addItems(items);
    return box;
}

// The text is the field's first content, while the placeholder shows only as long as the field is
// empty. The preset and layer fields start empty and so show theirs at once.
QLineEdit* lineEdit(QWidget* in, const char* text, const char* placeholder = "") {
    auto* edit = new QLineEdit(text, in);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Two boxes side by side, each with its share of the room left over.
QHBoxLayout* sideBySide(QWidget* left, int leftShare, QWidget* right, int rightShare) {
    // The row is made without a parent, so the caller has to add it to another layout, which then
    // owns it. The two boxes still belong to their own parent widget. With shares 0 and 1 the left
    // box keeps about its preferred width and the right one takes the spare room.
    auto* row = new QHBoxLayout;
    row->addWidget(left, leftShare);
    row->addWidget(right, rightShare);
    return row;
}

} // namespace

// Makes the controls first and arranges them afterwards, because arrangeSettings puts the finished
// boxes, the banner and the sound panel into place. The naming, the tips and the tab order come
// last: their tables copy the member pointers, so each control listed there must already exist.
void TForm1::buildControls() {
    setObjectName("TForm1");
    QMenu* file = menuBar()->addMenu("&File");
    // The click is not run directly but handed to showingErrors as a callable, as the three
    // entries after it do. Passing the window as the context ends the connection when the window
    // is destroyed.
    LoadVSTplugin1 = file->addAction("&Load VST plugin", this,
                                     [this] { showingErrors([this] { LoadVSTplugin1Click(); }); });
    ExternalInstrument1 = file->addAction("&External instrument…", this, [this] {
        showingErrors([this] { ExternalInstrumentClick(); });
    });
    OpenSound1 = file->addAction("&Open sound…", this,
                                 [this] { showingErrors([this] { OpenSoundClick(); }); });
    SaveSound1 = file->addAction("&Save sound…", this,
                                 [this] { showingErrors([this] { SaveSoundClick(); }); });
    // Leaving by the menu closes the window rather than quitting the application, so it passes
    // through the same close event as the title bar's button.
    Exit1 = file->addAction("E&xit", this, &QWidget::close);
    QMenu* help = menuBar()->addMenu("&Help");
    HowTo1 = help->addAction("&How to sample an instrument", this, &TForm1::HowTo1Click);
    About1 = help->addAction("&About", this, &TForm1::About1Click);

    // The parent of the setting boxes, the banner, the strip's box and the buttons. Because they
    // belong to this widget and not to a layout, arrangeSettings can delete layouts and keep the
    // boxes.
    auto* client = new QWidget(this);
    setCentralWidget(client);

    // What to record: the preset or presets.
    GroupBox3 = new QGroupBox("Preset", client);
    ComboBox5 = new QComboBox(GroupBox3);
    // The box asks for the width of the 24 characters set next, not of its longest entry, so a
    // preset with a very long name cannot push the window wider.
    ComboBox5->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox5->setMinimumContentsLength(24);
    PresetFilter = lineEdit(GroupBox3, "", "Type to filter the presets");
    PresetFilter->setClearButtonEnabled(true);
    PresetList = lineEdit(GroupBox3, "", "e.g. 0-3,7, Tubular Pad or all");
    // A layout constructed with a widget installs itself on that widget, so the grids of the
    // setting boxes need no further call to take effect.
    auto* presets = new QGridLayout(GroupBox3);
    presets->addWidget(ComboBox5, 0, 0, 1, 2);
    // Captions that nothing else refers to are made in place without a member; the box they are
    // given as parent deletes them.
    presets->addWidget(new QLabel("Filter", GroupBox3), 1, 0);
    presets->addWidget(PresetFilter, 1, 1);
    presets->addWidget(new QLabel("Record presets", GroupBox3), 2, 0);
    presets->addWidget(PresetList, 2, 1);
    // Spare width goes to the fields' column, and the captions beside them stay as narrow as their
    // text.
    presets->setColumnStretch(1, 1);
    Image1 = new QLabel(client);
    Image1->setPixmap(bannerPicture());
    Image1->setAlignment(Qt::AlignCenter);

    // Which notes.
    GroupBox1 = new QGroupBox("Note range", client);
    Label2 = new QLabel("Start", GroupBox1);
    ComboBox1 = comboBox(GroupBox1, noteItems());
    ComboBox2 = comboBox(GroupBox1, octaveItems());
    Label3 = new QLabel("End", GroupBox1);
    ComboBox3 = comboBox(GroupBox1, noteItems());
    ComboBox4 = comboBox(GroupBox1, octaveItems());
    CheckBox2 = new QCheckBox("single note", GroupBox1);
    StepLabel = new QLabel("Step", GroupBox1);
    StepBox = new QSpinBox(GroupBox1);
    // A step of 1 records every note of the range and 12 one note per octave. From C3 to C4 a step
    // of 3 gives C3, D#3, F#3, A3 and C4: five recordings in place of thirteen.
    StepBox->setRange(1, 12);

    auto* notes = new QGridLayout(GroupBox1);
    notes->addWidget(Label2, 0, 0);
    notes->addWidget(ComboBox1, 0, 1);
    notes->addWidget(ComboBox2, 0, 2);
    notes->addWidget(Label3, 1, 0);
    notes->addWidget(ComboBox3, 1, 1);
    notes->addWidget(ComboBox4, 1, 2);
    notes->addWidget(CheckBox2, 2, 0, 1, 3);
    notes->addWidget(StepLabel, 3, 0);
    notes->addWidget(StepBox, 3, 1, 1, 2);
    // Row 4 holds nothing and takes all the spare height, so the rows above stay together at the
    // top when a taller neighbour stretches this box.
    notes->setRowStretch(4, 1);

    // How each note is played and when it ends.
    GroupBox2 = new QGroupBox("Timing", client);
    // The form's caption, with the word a musician uses for it.
    Label1 = new QLabel("Keydown delay (hold)", GroupBox2);
    // The times are text fields, not spin boxes, so whatever reads them gets text and has to turn
    // it into a number. The unit stands in a label of its own and is not part of that text.
    Edit1 = lineEdit(GroupBox2, "1000");
    Label4 = new QLabel("ms", GroupBox2);
    Label5 = new QLabel("Note time", GroupBox2);
    Edit2 = lineEdit(GroupBox2, "2000");
    Label6 = new QLabel("ms", GroupBox2);
    CheckBox1 = new QCheckBox("Detect note end", GroupBox2);
    MaxNoteLabel = new QLabel("Longest note", GroupBox2);
    MaxNoteEdit = lineEdit(GroupBox2, "60000");
    ThresholdLabel = new QLabel("Silence at", GroupBox2);
    ThresholdBox = new QDoubleSpinBox(GroupBox2);
    // The level is never above 0 dB, whether it is measured from full scale or from a note's peak.
    // No value is chosen here, so the box stands at 0.0 until something sets it.
    ThresholdBox->setRange(-200.0, 0.0);
    ThresholdBox->setDecimals(1);
    // The suffix is only for display: the box's value() stays a plain number, so -60.0 dB reads as
    // -60.0.
    ThresholdBox->setSuffix(" dB");
    RelativeBox = new QCheckBox("below the note's peak", GroupBox2);
    GapLabel = new QLabel("After each note", GroupBox2);
    GapBox = comboBox(GroupBox2, {"a full flush", "wait for silence"});
    LoopBox = new QCheckBox("Find sustain loops (banks)", GroupBox2);
    ReleaseBox = new QCheckBox("Release samples (SFZ, Decent Sampler)", GroupBox2);
    auto* timing = new QGridLayout(GroupBox2);
    timing->addWidget(Label1, 0, 0);
    timing->addWidget(Edit1, 0, 1);
    timing->addWidget(Label4, 0, 2);
    timing->addWidget(Label5, 1, 0);
    timing->addWidget(Edit2, 1, 1);
    timing->addWidget(Label6, 1, 2);
    timing->addWidget(CheckBox1, 2, 0, 1, 3);
    timing->addWidget(MaxNoteLabel, 3, 0);
    timing->addWidget(MaxNoteEdit, 3, 1);
    timing->addWidget(new QLabel("ms", GroupBox2), 3, 2);
    timing->addWidget(ThresholdLabel, 4, 0);
    timing->addWidget(ThresholdBox, 4, 1);
    // This goes in the column under the threshold and not under the caption, so that the two rows
    // read as one phrase: silence at so many dB, below the note's peak.
    timing->addWidget(RelativeBox, 5, 1, 1, 2);
    timing->addWidget(GapLabel, 6, 0);
    timing->addWidget(GapBox, 6, 1, 1, 2);
    timing->addWidget(LoopBox, 7, 0, 1, 3);
    timing->addWidget(ReleaseBox, 8, 0, 1, 3);

    // How loud.
    GroupBox4 = new QGroupBox("Velocity", client);
    Edit3 = lineEdit(GroupBox4, "127");
    LayersLabel = new QLabel("Layers", GroupBox4);
    LayersEdit = lineEdit(GroupBox4, "", "e.g. 40,80,127");
    LayerCountBox = new QSpinBox(GroupBox4);
    LayerCountBox->setRange(0, 16);
    // Qt shows this text in place of the box's minimum, here 0. So 0 reads "as listed" and leaves
    // the layers to the field above, while 1 to 16 ask for that many. Raising the minimum would
    // move the words to another value and leave no way to choose the list.
    LayerCountBox->setSpecialValueText("as listed");
    ResponseBox =
        comboBox(GroupBox4, {"spread evenly", "more near the top", "more near the bottom"});
    RoundRobinBox = new QSpinBox(GroupBox4);
    // The least is one take, the plain case without alternation. The upper limit is a shared
    // constant, so it is changed where that is defined and not here.
    RoundRobinBox->setRange(1, mostRoundRobins);
    // The lists of choices offer them in the order of their tables (record/choiceNames.h).
    TrackingBox =
        comboBox(GroupBox4, {"as the plugin plays", "softer when played softer", "as recorded"});
    auto* velocity = new QGridLayout(GroupBox4);
    velocity->addWidget(Edit3, 0, 0, 1, 2);
    velocity->addWidget(LayersLabel, 1, 0);
    velocity->addWidget(LayersEdit, 1, 1);
    velocity->addWidget(new QLabel("Count", GroupBox4), 2, 0);
    velocity->addWidget(LayerCountBox, 2, 1);
    // The row has no caption because the choice continues the count above it: how the counted
    // layers are spread.
    velocity->addWidget(ResponseBox, 3, 1);
    velocity->addWidget(new QLabel("Takes", GroupBox4), 4, 0);
    velocity->addWidget(RoundRobinBox, 4, 1);
    velocity->addWidget(new QLabel("Player", GroupBox4), 5, 0);
    velocity->addWidget(TrackingBox, 5, 1);

    // The files; the folder, the base name and the format come from the output dialog.
    GroupBox5 = new QGroupBox("Output", client);
    BitsBox = comboBox(GroupBox5, {"16-bit", "24-bit", "32-bit float (WAV)"});
    RateBox = comboBox(GroupBox5, {"44100 Hz", "48000 Hz", "88200 Hz", "96000 Hz"});
    NormalizeBox = comboBox(GroupBox5, {"as played", "loudest at -1 dB", "each at -1 dB"});
    JobsBox = new QSpinBox(GroupBox5);
    // A new spin box holds 0, and setting the range moves that to the nearest allowed value, so
    // the box starts at one worker until something sets another number.
    JobsBox->setRange(1, 64);
    DcBox = new QCheckBox("Remove DC offset", GroupBox5);
    auto* output = new QGridLayout(GroupBox5);
    output->addWidget(new QLabel("Samples", GroupBox5), 0, 0);
    output->addWidget(BitsBox, 0, 1);
    output->addWidget(new QLabel("Rate", GroupBox5), 1, 0);
    output->addWidget(RateBox, 1, 1);
    output->addWidget(new QLabel("Level", GroupBox5), 2, 0);
    output->addWidget(NormalizeBox, 2, 1);
    output->addWidget(new QLabel("Workers", GroupBox5), 3, 0);
    output->addWidget(JobsBox, 3, 1);
    output->addWidget(DcBox, 4, 0, 1, 2);

    GroupBox6 = new QGroupBox("Recordings", client);
    // The strip lives in a box outside settingsArea, so changing between the wide and the narrow
    // arrangement never moves it.
    Strip = new keyboardStrip(GroupBox6);
    (new QVBoxLayout(GroupBox6))->addWidget(Strip);

    Label7 = new QLabel(client);
    // Wrapping lets a long message grow downwards; on a single line it would raise the label's
    // smallest width, and the window's with it.
    Label7->setWordWrap(true);
    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    DefaultsButton = new QPushButton("De&faults", client);
    MultisampleButton = new QPushButton("&Multisample", client);
    Button1 = new QPushButton("&Dump", client);
    Button1->setDefault(true);
    ResultLabel = new QLabel(client);
    ResultLabel->setWordWrap(true);
    // Lets the summary be marked with the mouse and copied, which a plain label does not allow.
    ResultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    OpenFolderButton = new QPushButton("&Open folder", client);
    CheckButton = new QPushButton("&Check against the plugin", client);
    // The summary and its two buttons start hidden. Qt shows the children of a window along with
    // it unless they were hidden explicitly, as here, and a hidden control takes no room in its
    // layout, so the row stays empty until they are shown.
    ResultLabel->hide();
    OpenFolderButton->hide();
    CheckButton->hide();

    SoundBox = new soundPanel(client);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ProgressBar1, 1);
    buttons->addWidget(DefaultsButton);
    buttons->addWidget(MultisampleButton);
    buttons->addWidget(Button1);
    auto* result = new QHBoxLayout;
    result->addWidget(ResultLabel, 1);
    // Keeps the buttons level with the summary's first line when the summary wraps to several;
    // without the alignment they would be centred against its height.
    result->addWidget(OpenFolderButton, 0, Qt::AlignTop);
    result->addWidget(CheckButton, 0, Qt::AlignTop);
    auto* whole = new QVBoxLayout(client);
    // Kept as a member because arrangeSettings empties and refills it later. It joins the window's
    // main layout before it is first filled, which fixes its place above the strip whatever it
    // holds.
    settingsArea = new QVBoxLayout;
    whole->addLayout(settingsArea);
    // Starts with the narrow arrangement so that the window is complete at once; fitScreen tries
    // the wide one when it knows the screen.
    arrangeSettings(false);
    // The only stretch in this column, so extra window height goes to the strip's box first, and
    // the rows around it keep about their preferred heights.
    whole->addWidget(GroupBox6, 1);
    whole->addWidget(Label7);
    whole->addLayout(buttons);
    whole->addLayout(result);

    // Index 0 is C and the octave boxes' indexes are the octaves themselves, so the range starts
    // out as C3 to C4, thirteen notes with both ends counted.
    ComboBox1->setCurrentIndex(0);
    ComboBox2->setCurrentIndex(3);
    ComboBox3->setCurrentIndex(0);
    ComboBox4->setCurrentIndex(4);
    nameControls();
    explainControls();
    orderTabs();
}

// Can be called again at any time, also with the arrangement already in place, since it empties
// the area and builds it anew. takeAt hands over each item, and deleting a nested layout deletes
// the items inside it but not the widgets they refer to. On the first call the area is empty and
// the loop does nothing.
void TForm1::arrangeSettings(bool wide) {
    // The boxes leave the layouts they were in (the layouts go, the boxes stay).
    while (QLayoutItem* item = settingsArea->takeAt(0))
        std::unique_ptr<QLayoutItem> gone(item);
    if (wide) {
        // Three columns: what to record, how it is played, and what is made of it.
        auto* what = new QVBoxLayout;
        what->addWidget(GroupBox3);
        // The note range keeps its width and the velocity box takes the rest. The row's own share
        // of 1 gives it the height left under the presets, so this column fills to the bottom.
        what->addLayout(sideBySide(GroupBox1, 0, GroupBox4, 1), 1);
        auto* made = new QVBoxLayout;
        made->addWidget(Image1);
        made->addWidget(GroupBox5);
        made->addWidget(SoundBox, 1);
        auto* columns = new QHBoxLayout;
        // Width is shared 4 to 3 to 3: of 1000 pixels, spacing aside, the columns get 400, 300 and
        // 300, as long as none needs more than its share for its smallest size.
        columns->addLayout(what, 4);
        columns->addWidget(GroupBox2, 3);
        columns->addLayout(made, 3);
        settingsArea->addLayout(columns);
    } else {
        // The narrow form stacks rows of two boxes, with the sound panel across the full width
        // below them. It asks for less width than three columns but for more height.
        settingsArea->addLayout(sideBySide(GroupBox3, 1, Image1, 0));
        settingsArea->addLayout(sideBySide(GroupBox1, 0, GroupBox2, 1));
        settingsArea->addLayout(sideBySide(GroupBox4, 0, GroupBox5, 1));
        settingsArea->addWidget(SoundBox);
    }
    // Records the arrangement now in place, on either path, so the flag and the layouts agree
    // after every call.
    wideSettings = wide;
}

// Chooses the arrangement by trying it: the wide one is built, measured and undone if it does not
// fit. Only the width and height of the given area are used; the window is resized here but not
// moved.
void TForm1::fitScreen(const QRect& available) {
    // The wide arrangement where the screen has room for its smallest size.
    arrangeSettings(true);
    // The smallest size is worked out from the layouts in place, so it has to be asked for after
    // the wide arrangement is built; before that it would describe the narrow one.
    const QSize wideSmallest = minimumSizeHint();
    const bool wide = wideSmallest.width() <= available.width() &&
                      wideSmallest.height() <= available.height() - titleBarAllowance;
    // Both directions must fit, so one side too large is enough to go back. The height is compared
    // less an allowance because the size hints do not count the title bar.
    if (!wide)
        arrangeSettings(false);
    // Room beyond the controls' own for the strip and a dump's summary, as the screen allows.
    const QSize wanted = sizeHint().expandedTo(minimumSizeHint());
    // The height is first raised to firstHeight and only then cut to the screen, so the screen has
    // the last word. If the controls want 700, firstHeight were 800 and the screen left 738, the
    // window would get 738.
    const int roomy = std::max(wanted.height(), firstHeight);
    resize(std::min(wanted.width(), available.width()),
           std::min(roomy, available.height() - titleBarAllowance));
}

// Every control says what it does in a musician's words, from this one table.
void TForm1::explainControls() {
    // The pointers are copied when this runs, and each is used without a test, so a control must
    // be made before its row is read. A new control gets its tip by a new row here; the loop needs
    // no change.
    const std::pair<QWidget*, const char*> tips[] = {
        {ComboBox5, "The preset recorded; choosing one also lets you play it"},
        {PresetFilter, "Shows only the presets whose names hold what you type"},
        {PresetList, "Several presets to record one after another into one instrument, such as "
                     "0-3,7, by number or name; all for every preset. Empty: the preset above"},
        {ComboBox1, "The lowest note recorded"},
        {ComboBox2, "The lowest note's octave: C3 is an octave below middle C (C4)"},
        {ComboBox3, "The highest note recorded"},
        {ComboBox4, "The highest note's octave"},
        {CheckBox2, "Record the start note alone"},
        {StepBox, "Record every Nth note of the range; a player stretches each recording over the "
                  "notes between. 3 is a good start for an instrument"},
        {Edit1, "How long each key is held down, in ms: long enough for a pad to settle (3000). "
                "With sustain loops a note still changing is held on until it is steady"},
        {Edit2, "How long each note is recorded when note ends are not detected, in ms"},
        {CheckBox1, "End each recording when the release has died away, instead of after the "
                    "note time"},
        {MaxNoteEdit, "The longest a recording may last while its end is detected, in ms"},
        {ThresholdBox, "The level a release counts as finished at: in dB below full scale, or with "
                       "the box below, below the note's own peak (-60 for an instrument)"},
        {RelativeBox, "Measure the silence from each note's own peak, so that soft notes keep "
                      "their tails as long as loud ones"},
        {GapBox, "What the plugin is given between two notes: a full flush (safe: every echo "
                 "is gone), or only until it falls silent (faster)"},
        {LoopBox, "Find where each held note repeats and loop it, so that a player can hold "
                  "notes longer than they were recorded"},
        {Edit3, "How hard each note is played, 1 to 127"},
        {LayersEdit, "Several velocities, each recorded: the player picks the layer by how hard "
                     "you play, such as 40,80,127"},
        {LayerCountBox, "This many velocity layers, spread over 1 to 127; as listed: the Layers "
                        "field above"},
        {ResponseBox, "Where the layers lie: evenly, or more of them near loud or soft"},
        {BitsBox, "The samples' bit depth: 16-bit for most players and banks, 24-bit for more "
                  "headroom, 32-bit float for WAV and SFZ files alone"},
        {RateBox, "The sample rate the plugin plays at and the files hold"},
        {NormalizeBox, "The level of the files: as the plugin played, one gain for all (the "
                       "loudest at -1 dB, keeping the notes' balance), or each note at -1 dB"},
        {JobsBox, "How many copies of the plugin record at once, each in a process of its own: "
                  "one per core is fastest"},
        {DcBox, "Take away a steady offset some plugins add, which clicks when a sample starts"},
        {ReleaseBox, "Each recording's release also as a sample of its own, which the player "
                     "starts when the key is let go"},
        {RoundRobinBox, "Takes of every note and layer, which a player plays in turn (WAV, SFZ "
                        "and Decent Sampler; a bank keeps one)"},
        {TrackingBox, "Whether a player makes softer notes quieter on top of the recordings: as "
                      "the plugin does, measured (with velocity layers, each between its own and "
                      "the one below); by its own curve; or never"},
        {DefaultsButton, "Back to the settings of a first start"},
        {MultisampleButton, "Settings for an instrument that plays: C2 to C6 every third note, "
                            "each held 3 s (longer while it still changes), sustain loops, tails "
                            "to -60 dB below each note, the loudest note at -1 dB, every core"},
        {Button1, "Choose the folder, name and format, then record"},
        {OpenFolderButton, "Show the folder of the last dump"},
        {CheckButton, "Play the last dump's instrument beside the plugin, note by note, and show "
                      "where they differ"},
        {Strip, "What each recording covers: keys across, velocity upwards. Notes are named as in "
                "the files, tracker style: C-3 is C3, C#3 is C#3, middle C is C-4. Click a "
                "recording to hear or see it"},
    };
    for (const auto& [control, tip] : tips)
        control->setToolTip(tip);
}

// Object names let a control be looked up with findChild or addressed in a style sheet. Each
// string repeats its member's name by hand, so renaming a member does not rename the control, and
// code that looks up the old name keeps working until the string changes.
void TForm1::nameControls() {
    // The table holds QObject pointers, not widgets as the tips' table does, because menu actions
    // are named here too and QAction is not a widget.
    const std::pair<QObject*, const char*> names[] = {{GroupBox1, "GroupBox1"},
                                                      {GroupBox2, "GroupBox2"},
                                                      {GroupBox3, "GroupBox3"},
                                                      {GroupBox4, "GroupBox4"},
                                                      {GroupBox5, "GroupBox5"},
                                                      {ComboBox1, "ComboBox1"},
                                                      {ComboBox2, "ComboBox2"},
                                                      {ComboBox3, "ComboBox3"},
                                                      {ComboBox4, "ComboBox4"},
                                                      {ComboBox5, "ComboBox5"},
                                                      {Edit1, "Edit1"},
                                                      {Edit2, "Edit2"},
                                                      {Edit3, "Edit3"},
                                                      {CheckBox1, "CheckBox1"},
                                                      {CheckBox2, "CheckBox2"},
                                                      {Label1, "Label1"},
                                                      {Label2, "Label2"},
                                                      {Label3, "Label3"},
                                                      {Label4, "Label4"},
                                                      {Label5, "Label5"},
                                                      {Label6, "Label6"},
                                                      {Label7, "Label7"},
                                                      {Image1, "Image1"},
                                                      {ProgressBar1, "ProgressBar1"},
                                                      {Button1, "Button1"},
                                                      {LoadVSTplugin1, "LoadVSTplugin1"},
                                                      {ExternalInstrument1, "ExternalInstrument1"},
                                                      {Exit1, "Exit1"},
                                                      {About1, "About1"},
                                                      {PresetFilter, "PresetFilter"},
                                                      {PresetList, "PresetList"},
                                                      {StepBox, "StepBox"},
                                                      {LayersEdit, "LayersEdit"},
                                                      {LayerCountBox, "LayerCountBox"},
                                                      {ResponseBox, "ResponseBox"},
                                                      {RoundRobinBox, "RoundRobinBox"},
                                                      {MaxNoteEdit, "MaxNoteEdit"},
                                                      {ThresholdBox, "ThresholdBox"},
                                                      {RelativeBox, "RelativeBox"},
                                                      {GapBox, "GapBox"},
                                                      {LoopBox, "LoopBox"},
                                                      {ReleaseBox, "ReleaseBox"},
                                                      {BitsBox, "BitsBox"},
                                                      {RateBox, "RateBox"},
                                                      {NormalizeBox, "NormalizeBox"},
                                                      {JobsBox, "JobsBox"},
                                                      {TrackingBox, "TrackingBox"},
                                                      {DcBox, "DcBox"},
                                                      {MultisampleButton, "MultisampleButton"},
                                                      {DefaultsButton, "DefaultsButton"},
                                                      {ResultLabel, "ResultLabel"},
                                                      {OpenFolderButton, "OpenFolderButton"},
                                                      {CheckButton, "CheckButton"},
                                                      {GroupBox6, "GroupBox6"},
                                                      {SoundBox, "SoundBox"},
                                                      {Strip, "Strip"}};
    for (const auto& [control, name] : names)
        control->setObjectName(name);
}

// The seed's controls keep their order; each new one follows the seed's control it sits with.
void TForm1::orderTabs() {
    // The order comes from this table and not from where the boxes stand, so Tab visits the
    // controls alike in the wide and the narrow arrangement. The sound panel's buttons are listed
    // one by one, which needs the panel to be built already. Controls that are hidden, as the last
    // two are at first, keep their place and are passed over.
    QWidget* const order[] = {ComboBox1,
                              ComboBox2,
                              ComboBox3,
                              ComboBox4,
                              CheckBox2,
                              StepBox,
                              Edit1,
                              Edit2,
                              CheckBox1,
                              MaxNoteEdit,
                              ThresholdBox,
                              RelativeBox,
                              GapBox,
                              LoopBox,
                              ReleaseBox,
                              ComboBox5,
                              PresetFilter,
                              PresetList,
                              Button1,
                              DefaultsButton,
                              MultisampleButton,
                              Edit3,
                              LayersEdit,
                              LayerCountBox,
                              ResponseBox,
                              RoundRobinBox,
                              TrackingBox,
                              BitsBox,
                              RateBox,
                              NormalizeBox,
                              JobsBox,
                              DcBox,
                              SoundBox->EditButton,
                              SoundBox->PlayButton,
                              SoundBox->InstrumentButton,
                              OpenFolderButton,
                              CheckButton};
    // Each call puts the second control straight after the first, so the chain has to be linked
    // from the front: ComboBox1 to ComboBox2, then ComboBox2 to ComboBox3, and so on. Counting
    // from 1 keeps i - 1 inside the table, and 37 entries make 36 links.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

} // namespace kelvanorix
