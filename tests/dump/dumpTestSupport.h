#pragma once

// A host with a fixture plugin in slot 0, a WAV writer, and an observer that records what a
// dump says, for the dump engine's tests.

#include "audiofile/wavWriter.h"
#include "dump/dumpEngine.h"
#include "kernel/machineHost.h"
#include "tests/plugins/fixtureLog.h"
#include "tests/support/testSupport.h"
#include "vsthost/vstMachine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kelvanorix::testing {

class recordingObserver : public dumpObserver {
public:
    void message(const std::string& text) override { messages.push_back(text); }
    void remark(const std::string& text) override { remarks.push_back(text); }
    void progress(const dumpProgress& p) override { reports.push_back(p); }
    bool stopRequested() override { return stopAfter >= 0 && ++stopQuestions > stopAfter; }
    void fileWritten(const std::string& path) override { files.push_back(path); }

    std::vector<std::string> messages;
    std::vector<std::string> remarks;
    std::vector<dumpProgress> reports;
    std::vector<std::string> files;
    long stopAfter = -1; // answer yes from this many questions on
    long stopQuestions = 0;
};

class DumpTest : public ::testing::Test {
protected:
    DumpTest() { // the fixtures' logs hold the dump's calls alone
        settings.warmUp = false;
        settings.probeVelocity = false;
        settings.probeRelease = false;
    }

    // Loads a fixture into slot 0; its log starts empty. The recorder plays a constant -60 dBFS,
    // quiet enough for note-end detection to take for silence, and loud enough to be an
    // instrument: a dump of nothing but silence fails.
    fixture::log& load(const std::string& fixtureName) {
        EXPECT_TRUE(host.loadMachine(0, fixturePath(fixtureName).c_str()));
        if (fixtureName == "recorder")
            for (int channel = 0; channel < 2; ++channel)
                machine().setParameter(channel, quietLevel);
        fixture::log& log = fixtureLog(fixtureName);
        log.clear();
        return log;
    }
    machineBody& machine() { return *host.machineAt(0); }
    static constexpr float quietLevel = 0.001f;

    dumpResult run() { return dumpEngine(host, wavOut, observer).run(settings); }

    // Settings for a short dump into the test's folder: detection off, 2 ms notes.
    dumpSettings shortNotes(bool soundFont) const {
        dumpSettings s;
        s.outDirectory = folder.path();
        s.outBaseName = "Piano";
        s.format = soundFont ? outputFormat::soundFont : outputFormat::wavSeries;
        s.detectNoteEnd = false;
        s.keyDownMs = 0;
        s.noteTimeMs = 2;
        s.warmUp = false; // the fixtures' logs hold the dump's calls alone
        s.probeVelocity = false;
        s.probeRelease = false;
        return s;
    }

    // A note as indexes of the window's lists.
    static void setRange(dumpSettings& s, int start, int end) {
        s.startNoteIndex = (start - 12) % 12;
        s.startOctaveIndex = (start - 12) / 12;
        s.endNoteIndex = (end - 12) % 12;
        s.endOctaveIndex = (end - 12) / 12;
        s.singleNote = false;
    }

    std::vector<std::string> filesInFolder() const;

    temporaryFolder folder;
    diagnosticCapture quiet;
    machineHost host{vstMachine::factory()};
    wavWriter wavOut;
    recordingObserver observer;
    dumpSettings settings;
};

} // namespace kelvanorix::testing
