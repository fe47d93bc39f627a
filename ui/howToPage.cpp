/*
 * Shows a fixed page of HTML instructions in a resizable dialog with a Close button beneath it.
 * The constructor does all the work: it loads the text, wires the button and stacks the two.
 * Whoever creates the dialog decides when to show it.
 */
#include "ui/howToPage.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kelvanorix {

namespace {

// A raw literal, so quotation marks and line breaks need no escapes, but a closing parenthesis
// directly followed by a quotation mark would end it. The keys named in the second step have to
// agree with noteOfKey, which gives 48 (C3) for Z and 60 (C4) for Q.
const char* const steps = R"(<h2>How to sample an instrument</h2>
<ol>
<li><b>File &gt; Load VST plugin</b>: choose an instrument from the installed ones (VST 2 or LV2;
type in the search field to find one), or Browse… for a file.</li>
<li>Choose a <b>Preset</b>. <b>Play</b> lets you hear it: click the keys below the recordings,
or type on the computer's keys, as trackers lay them out (Z, S, X… from C3; Q, 2, W… from
C4). <b>Edit sound…</b> opens the
plugin's own editor; the sound you make there is the one recorded.</li>
<li>Press <b>Multisample</b> for settings that make an instrument that plays: C2 to C6 every
third note, each key held 3 seconds (longer while a pad still swells), sustain loops so notes can
be held for ever, tails kept to -60 dB below each note, and the loudest note at -1 dB.</li>
<li>For an instrument that plays softer and louder, give velocity <b>Layers</b> (such as
40,80,127) or a <b>Count</b> of them.</li>
<li>Press <b>Dump</b>, choose the folder, a name and the format: a SoundFont bank (.sf2) for
most players, SFZ or Decent Sampler for players that also play release samples and takes in
turn, or WAV files alone.</li>
<li>When it is done, <b>Play instrument</b> lets you play what was made, and <b>Open folder</b>
shows the files.</li>
</ol>
<p>Notes are named in the files as trackers name them: <tt>C-3</tt> is C3, <tt>C#3</tt> is
C#3, and middle C is <tt>C-4</tt>.</p>
<p>Every control says more when you hold the mouse over it. What plugins and libraries print goes
to kelvanorix.log in ~/.local/state/kelvanorix; start <tt>kelvanorix --verbose</tt> to see it in
the terminal.</p>)";

} // namespace

howToPage::howToPage(QWidget* owner) : QDialog(owner), Text(new QTextBrowser(this)) {
    setObjectName("howToPage");
    setWindowTitle("How to sample an instrument");
    Text->setObjectName("Text");
    Text->setHtml(steps);
    auto* const buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role in a QDialogButtonBox, so its click arrives as rejected, not
    // accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* const layout = new QVBoxLayout(this);
    // The stretch of 1 gives the text the height gained by resizing.
    layout->addWidget(Text, 1);
    layout->addWidget(buttons);
    resize(560, 520);
}

} // namespace kelvanorix
