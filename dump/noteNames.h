#pragma once

#include <array>
#include <string_view>

namespace kelvanorix {

// The notes a dump can play: MIDI 12 (C in octave 0) to 119 (B in octave 8).
inline constexpr int lowestNote = 12;
inline constexpr int highestNote = 119;

using noteNameTable = std::array<std::array<char, 4>, 128>;

// "C-0" .. "B-8" by MIDI note: the pitch name, a '-' for a natural note, then the octave digit.
// Entries outside 12..119 are empty.
extern const noteNameTable noteNames;

// The note of a note-name index (C = 0 .. B = 11) and an octave index (0 .. 8).
constexpr int noteNumber(int noteIndex, int octaveIndex) {
    return octaveIndex * 12 + noteIndex + 12;
}

// A note written as the window offers it ("C3", "C#3", "F#4", also "C-3", case-insensitive
// letter) or as a MIDI number from 12 to 119. -1 when it is none of these.
int parseNote(std::string_view text);

} // namespace kelvanorix
