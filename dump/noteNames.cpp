/*
 * Converts between MIDI note numbers and their written names. The table is filled by a constexpr
 * function from lowestNote to highestNote; parseNote goes the other way, from a plain number or
 * from a letter, an optional mark and an octave digit, and answers -1 for text it cannot take.
 */
#include "dump/noteNames.h"

#include <cctype>
#include <charconv>

namespace kelvanorix {

namespace {

constexpr const char* pitchNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};

// Note 61 gives (61 - 12) % 12 = 1 and (61 - 12) / 12 = 4, hence "C#4".
constexpr noteNameTable makeNoteNames() {
    noteNameTable table{};
    for (int note = lowestNote; note <= highestNote; ++note) {
        auto& entry = table[static_cast<std::size_t>(note)];
        entry[0] = pitchNames[(note - 12) % 12][0];
        entry[1] = pitchNames[(note - 12) % 12][1];
        entry[2] = static_cast<char>('0' + (note - 12) / 12);
        entry[3] = '\0';
    }
    return table;
}

int pitchIndex(char letter) {
    if (!std::isalpha(static_cast<unsigned char>(letter)))
        return -1;
    // A letter's position is its semitone above C: 'E' is 4, 'F' is 5. The isalpha test above
    // keeps '-' from matching a filler.
    constexpr std::string_view letters = "C-D-EF-G-A-B";
    const auto at =
        letters.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

} // namespace

const noteNameTable noteNames = makeNoteNames();

int parseNote(std::string_view text) {
    int number = 0;
    const char* const end = text.data() + text.size();
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
        // from_chars stops at the first character that is no digit, so rest != end refuses "60x";
        // a number too large for int comes back as an error.
        const auto [rest, error] = std::from_chars(text.data(), end, number);
        if (error != std::errc() || rest != end || number < lowestNote || number > highestNote)
            return -1;
        return number;
    }
    if (text.size() < 2 || text.size() > 3)
        return -1;
    int pitch = pitchIndex(text[0]);
    if (pitch < 0)
        return -1;
    std::size_t at = 1;
    if (text.size() == 3) {
        if (text[1] == '#')
            ++pitch;
        else if (text[1] != '-')
            return -1;
        at = 2;
    }
    // A sharp only where the keyboard has one.
    if (text[1] == '#' && (pitch == 5 || pitch == 12))
        return -1;
    const char octave = text[at];
    if (octave < '0' || octave > '8')
        return -1;
    // "C#3" arrives here as pitch 1 and octave 3, which makes 3 * 12 + 1 + 12 = 49.
    return noteNumber(pitch, octave - '0');
}

} // namespace kelvanorix
