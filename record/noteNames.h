#pragma once

#include <array>
#include <string_view>

namespace kelvanorix {

// The notes the window's boxes can express: MIDI 12 (C in octave 0) to 119 (B in octave 8).
inline constexpr int lowestNote = 12;
inline constexpr int highestNote = 119;
// Every MIDI note can be named on the command line, from C in octave -1 to G in octave 9.
inline constexpr int lowestMidiNote = 0;
inline constexpr int highestMidiNote = 127;

using noteNameTable = std::array<std::array<char, 5>, 128>;

// The name of every MIDI note: the pitch name, a '-' for a natural note, then the octave, so
// "C-4" is 60, "C#4" 61, "C-0" 12 and "G-9" 127. Octave -1 follows the same rule: "C--1" is 0
// and "C#-1" is 1.
extern const noteNameTable noteNames;

// The note of a note-name index (C = 0 .. B = 11) and an octave index (-1 .. 9, the window's
// boxes offering 0 .. 8).
constexpr int noteNumber(int noteIndex, int octaveIndex) {
    return octaveIndex * 12 + noteIndex + 12;
}

// A note written as a musician writes it or as the window names it: a letter (either case),
// then '#' for a sharp, 'b' for a flat or '-' for nothing, then the octave from -1 to 9: "C3",
// "C#3", "Db4", "Bb3", "C-3", "C--1". Or a MIDI number from 0 to 127. "C-1" is C in octave 1,
// as the window has always named it; C in octave -1 is "C--1" or 0. A sharp or a flat only
// where the keyboard has a black key. -1 when the text is none of these.
int parseNote(std::string_view text);

} // namespace kelvanorix
