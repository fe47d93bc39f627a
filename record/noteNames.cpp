/*
 * Turns MIDI notes into names and text back into notes. The names are computed once into a table;
 * text that starts with a digit is read as a MIDI number, other text as a letter, an optional
 * accidental and an octave. The helpers report failure by a negative value, which parseNote passes
 * on or turns into -1.
 */
#include "record/noteNames.h"

#include <cctype>
#include <charconv>

namespace kelvanorix {

namespace {

constexpr const char* pitchNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};

constexpr noteNameTable makeNoteNames() {
    // The zero fill ends each name: the longest, such as "C#-1", takes four of the five
    // characters.
    noteNameTable table{};
    for (int note = lowestMidiNote; note <= highestMidiNote; ++note) {
        auto& entry = table[static_cast<std::size_t>(note)];
        const int octave = note / 12 - 1;
        entry[0] = pitchNames[note % 12][0];
        entry[1] = pitchNames[note % 12][1];
        if (octave < 0) {
            entry[2] = '-';
            entry[3] = '1';
        } else {
            entry[2] = static_cast<char>('0' + octave);
        }
    }
    return table;
}

// C = 0 .. B = 11 for a note letter, -1 for anything else.
int pitchIndex(char letter) {
    // The '-' fillers below would match a '-' in the text, so only letters may reach the search.
    if (!std::isalpha(static_cast<unsigned char>(letter)))
        return -1;
    // A letter's position is its semitone: D is at 2, F at 5, B at 11.
    constexpr std::string_view letters = "C-D-EF-G-A-B";
    const auto at =
        letters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Whether the white key of pitch index has a black key above it, and below it.
bool hasSharp(int pitch) {
    return pitch != 4 && pitch != 11;
}
bool hasFlat(int pitch) {
    return pitch != 0 && pitch != 5;
}

int parseNumber(std::string_view text) {
    int number = 0;
    const char* const end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, number);
    // The number must use up the whole text, so "60x" gives -1 and not 60.
    if (error != std::errc() || rest != end || number < lowestMidiNote || number > highestMidiNote)
        return -1;
    return number;
}

// "-1" or a single digit.
int parseOctave(std::string_view text) {
    if (text == "-1")
        return -1;
    // Failure is -2 here, since -1 is a real octave.
    if (text.size() != 1 || text[0] < '0' || text[0] > '9')
        return -2;
    return text[0] - '0';
}

} // namespace

const noteNameTable noteNames = makeNoteNames();

int parseNote(std::string_view text) {
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])))
        return parseNumber(text);
    if (text.size() < 2)
        return -1;
    int pitch = pitchIndex(text[0]);
    if (pitch < 0)
        return -1;
    std::string_view rest = text.substr(1);
    const char accidental = rest[0];
    // One '-' is dropped as the natural sign: "C-1" leaves "1" and gives 24, while "C--1" leaves
    // "-1" and gives 0.
    if (accidental == '#' || accidental == 'b' || accidental == '-') {
        rest.remove_prefix(1);
        // "C-1" keeps the window's meaning: C natural, octave 1.
        if (accidental == '#') {
            if (!hasSharp(pitch))
                return -1;
            ++pitch;
        } else if (accidental == 'b') {
            if (!hasFlat(pitch))
                return -1;
            --pitch;
        }
    }
    const int octave = parseOctave(rest);
    if (octave < -1)
        return -1;
    // Octave 9 runs past the MIDI range: "G9" is 127, but "G#9" would be 128 and gives -1.
    const int note = noteNumber(pitch, octave);
    return note < lowestMidiNote || note > highestMidiNote ? -1 : note;
}

} // namespace kelvanorix
