#pragma once

namespace kelvanorix {

// How a dump ended.
enum class dumpResult {
    written,        // every file of the dump is complete
    nothingToWrite, // the dialog was cancelled (empty base name), or the range held no note
    noPlugin,       // slot 0 of the host is empty
    stopped,        // the observer stopped it; finished WAV files stay, and the record of them
                    // that a later dump finishes or resumes from, nothing else does
    failed,         // a file could not be created or written, or the plugin threw; the message
                    // said why
};

} // namespace kelvanorix
