#pragma once

// One configurable test plugin. Every fixture library is built from the same source and finds
// its description by its own file name (recorder.so, mono.so, ...).

#include "vsthost/vstInterface.h"

#include <string>
#include <vector>

namespace kelvanorix::fixture {

struct description {
    const char* product = "Recorder";
    bool returnsEffect = true;
    vst::VstInt32 magic = vst::kEffectMagic;
    vst::VstInt32 flags = vst::effFlagsIsSynth | vst::effFlagsCanReplacing;
    vst::VstInt32 numInputs = 2;
    vst::VstInt32 numOutputs = 2;
    vst::VstInt32 numPrograms = 3;
    bool indexedProgramNames = true;
    // Parameters 0 and 1 are the constant output levels of the two channels.
    float leftLevel = 0.0f;
    float rightLevel = 0.0f;
    // Sound only while a note is held (after its note-on, before its note-off).
    bool gated = false;
    // Channel 0 computes 1 / 0 in every sample.
    bool dividesByZero = false;
    // How the audio call fails while a note is held: on failsOnNote, or on every note (-1).
    // holds: waits while the file that KELVANORIX_FIXTURE_HOLD names exists, as a plugin stuck
    // until a test lets it go.
    enum class failure { none, exception, segmentationFault, abort, hang, holds };
    failure fails = failure::none;
    int failsOnNote = -1;
    // The entry dies of a segmentation fault: the plugin crashes while it loads.
    bool crashesOnLoad = false;
    // The levels are scaled by the last note-on's velocity / 127.
    bool velocityScaled = false;
    // Silent for the first so many frames it computes, as a plugin that is still building its
    // sound after it has loaded is (padthv1 gives silence or undefined values then).
    long warmUpFrames = 0;
    // The levels travel as the plugin's own chunk (effFlagsProgramChunks): the 8 bytes of the
    // two floats, kept in the plugin, not in its parameters' values.
    bool keepsChunks = false;
    // Names, values and failures come from the environment of the process that loads it
    // (hostileSettings), so that a test can play a plugin that means harm.
    bool hostile = false;
    // An editor (effFlagsHasEditor) of 100 by 50 pixels that, as it opens, asks for 320 by 200
    // and turns the left level to 0.25, as a user would turn a knob; or one that crashes, or
    // hangs for good, as it opens.
    enum class editor { none, turnsAKnob, crashes, hangs };
    editor hasEditor = editor::none;
};

// The description of the library this code was loaded from.
const description& thisFixture();

// What the hostile fixture reads from its environment when it is first asked.
struct hostileSetup {
    std::vector<std::string> names; // KELVANORIX_HOSTILE_NAMES: program names, one a line
    std::string product;            // KELVANORIX_HOSTILE_PRODUCT: the plugin's name
    float level = 0.5f;             // KELVANORIX_HOSTILE_LEVEL: both channels, while a key is held
    int oddNote = -1;               // KELVANORIX_HOSTILE_ODD_NOTE: on this note every block
    float oddValue = 0.0f;          // starts with KELVANORIX_HOSTILE_ODD_VALUE ("inf", "nan")
    int crashNote = -1;             // KELVANORIX_HOSTILE_CRASH_NOTE: a crash on this note
    std::string prints;  // KELVANORIX_HOSTILE_PRINTS: printed on standard output at each note-on
    std::string helper;  // KELVANORIX_HOSTILE_HELPER: a command run when the plugin is made
    int loadSeconds = 0; // KELVANORIX_HOSTILE_LOAD_SECONDS: how long making the plugin takes
};
const hostileSetup& hostileSettings();

} // namespace kelvanorix::fixture
