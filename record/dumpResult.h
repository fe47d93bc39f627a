#pragma once

namespace kelvanorix {

// How a dump ended.
enum class dumpResult {
    written,        // every file of the dump is complete
    nothingToWrite, // the dialog was cancelled (empty base name), or the range held no note
    noPlugin,       // slot 0 of the host is empty
    stopped,        // the observer stopped it; finished WAV files stay, and the record of them
                    // that a later dump finishes or resumes from, nothing else does
    incomplete,     // every file is complete and plays, but notes the plan asked for are not
                    // all there as the plugin plays them (skipped after a crash, silent,
                    // undefined, failed or spoiled by a dropout); the messages named them, and
                    // the dump counts as failed
    failed,         // a file could not be created or written, or the plugin threw; the message
                    // said why
};

} // namespace kelvanorix
