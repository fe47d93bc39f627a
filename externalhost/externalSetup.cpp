/*
 * Turns an external instrument's setup into one line of text and back, and builds the MIDI
 * messages that go out first. text() escapes each free-form name before joining the fields with
 * '|', and read() splits before it unescapes, so the two must keep the same field order and the
 * same escaping. read() runs sendMessages() only to check the send text; startingMessages() runs
 * it again for the bytes and is where the sysex files are opened. Failures return false with why
 * set, and can leave output already partly filled.
 */
#include "externalhost/externalSetup.h"

#include "platform/hexDigits.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kelvanorix {

namespace {

// A name as a field holds it: what would split the field or the text, as %XX.
std::string escaped(const std::string& name) {
    std::string out;
    for (const char c : name) {
        // As a signed char, a byte of 0x80 or more could be negative and pass for a control
        // character; unsigned, the bytes of UTF-8 names go through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%' || c == '|' || c == ',') {
            out += '%';
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// A field's name again. A '%' without two hex digits after it is itself, as a text written by
// hand may have it.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Both digits must lie within the field, so a "%4" at its very end is kept as it is.
        const int high = field[i] == '%' && i + 2 < field.size() ? hexValue(field[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(field[i + 2]) : -1;
        if (low < 0) {
            out += field[i];
            continue;
        }
        out += static_cast<char>(high * 16 + low);
        // Passes the two digits; the loop's own step passes the '%'.
        i += 2;
    }
    return out;
}

// A comma inside a name is escaped first, so the commas left in the text are separators alone:
// "a,b" and "c" become "a%2Cb,c".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i > 0 ? "," : "") + escaped(names[i]);
    return text;
}

// Splits first and unescapes after; the other way round, a name's own %2C would split it in two.
std::vector<std::string> namesOf(const std::string& field) {
    std::vector<std::string> names = splitAt(field, ',');
    for (std::string& name : names)
        name = unescaped(name);
    return names;
}

// The whole of text as a number; false when any of it is not.
template <typename number> bool numberOf(const std::string& text, number& value) {
    // from_chars takes no leading space or '+'. For "12x" it stops at the 'x' and the result is
    // false, though value has become 12 by then.
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end && !text.empty();
}

std::string numberText(double value) {
    // The shortest form of a double needs at most 24 characters, so 32 hold it; 5.0 is written
    // "5".
    char text[32];
    // The shortest text that reads back as the same number, whatever the locale.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc{} ? std::string(text, end) : std::string("0");
}

// Text of blanks alone must be caught here, as substr from npos would throw.
std::string trimmed(const std::string& text) {
    const std::size_t from = text.find_first_not_of(" \t");
    return from == std::string::npos ? std::string()
                                     : text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

} // namespace

std::vector<std::string> splitAt(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by))
        parts.push_back(part);
    // getline gives no part after a last separator, so "a," would be one part. The empty one is
    // added to keep read()'s count of fields right when the last is empty.
    if (!text.empty() && text.back() == by)
        parts.emplace_back();
    return parts;
}

bool sendMessages(const std::string& text, int channel, std::vector<midiMessage>& out,
                  std::string& why) {
    for (const std::string& item : splitAt(text, ';')) {
        std::istringstream words(item);
        std::vector<std::string> parts;
        for (std::string word; words >> word;)
            parts.push_back(word);
        // Blank items are passed over, so a closing ';' does no harm.
        if (parts.empty())
            continue;
        std::vector<int> values;
        // Stops at the first word that is no number of 0 to 127, which leaves values short: "cc 74
        // 200" gives one value for three parts, so whole is false and the item is refused.
        for (std::size_t i = 1; i < parts.size(); ++i) {
            int value = -1;
            if (!numberOf(parts[i], value) || value < 0 || value > 127)
                break;
            values.push_back(value);
        }
        // The channel is the low half of the status byte: "cc 74 20" on channel 2 (counted from 0)
        // goes out as B2 4A 14.
        const auto ch = static_cast<std::uint8_t>(channel & 0x0F);
        const bool whole = values.size() + 1 == parts.size();
        if (whole && parts[0] == "cc" && values.size() == 2)
            out.push_back({static_cast<std::uint8_t>(0xB0 | ch),
                           static_cast<std::uint8_t>(values[0]),
                           static_cast<std::uint8_t>(values[1])});
        else if (whole && parts[0] == "pc" && values.size() == 1)
            out.push_back(
                {static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(values[0])});
        else {
            why = "\"" + trimmed(item) +
                  "\" is not a message to send (cc NUMBER VALUE, or pc PROGRAM, each a whole "
                  "number of 0 to 127)";
            return false;
        }
    }
    return true;
}

bool sysexMessages(const std::string& file, std::vector<midiMessage>& out, std::string& why) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    // Read a block at a time and bounded: a device (/dev/zero) has no end.
    char block[64 * 1024];
    // Stops at most one block past the limit, which is enough for the size check below to refuse
    // the file; one of exactly 1 MiB still passes.
    while (in && bytes.size() <= externalSetup::mostSysexBytes) {
        in.read(block, sizeof block);
        bytes.insert(bytes.end(), block, block + in.gcount());
    }
    // The read that meets the end of the file sets the fail bit as a matter of course, so only
    // bad() tells of a real read error.
    if (!in.is_open() || in.bad()) {
        why = "the system exclusive file \"" + file + "\" cannot be read";
        return false;
    }
    if (bytes.size() > externalSetup::mostSysexBytes) {
        why = "the system exclusive file \"" + file + "\" is larger than " +
              std::to_string(externalSetup::mostSysexBytes / (1024 * 1024)) + " MiB";
        return false;
    }
    // A file may hold several messages, each F0 … F7; a status byte inside one would go out as
    // a message of its own (a note, a program change) in the middle of it.
    for (std::size_t from = 0; from < bytes.size();) {
        // end stops at the first byte with its high bit set. For F0 43 10 F7 it is 3: a message of
        // four bytes, and the next starts at 4.
        std::size_t end = from + 1;
        while (end < bytes.size() && bytes[end] < 0x80)
            ++end;
        // Reaching the end of the bytes here means that the last message was never closed.
        if (bytes[from] != 0xF0 || end == bytes.size()) {
            why = "\"" + file + "\" holds something that is no system exclusive";
            return false;
        }
        if (bytes[end] != 0xF7) {
            char status[8];
            std::snprintf(status, sizeof status, "0x%02X", bytes[end]);
            why = "\"" + file + "\" holds a status byte (" + status +
                  ") inside a system exclusive message, at byte " + std::to_string(end);
            return false;
        }
        // The length counts both the F0 and the F7, and exactly longestMessage is still allowed.
        if (end + 1 - from > externalSetup::longestMessage) {
            why = "a system exclusive message of \"" + file + "\" is too long (" +
                  std::to_string(end + 1 - from) + " bytes; at most " +
                  std::to_string(externalSetup::longestMessage) + ")";
            return false;
        }
        out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                         bytes.begin() + static_cast<std::ptrdiff_t>(end) + 1);
        from = end + 1;
    }
    return true;
}

// The files are read anew at each call, so one that has gone since read() accepted its name is
// refused here.
bool externalSetup::startingMessages(std::vector<midiMessage>& out, std::string& why) const {
    for (const std::string& file : sysex)
        if (!sysexMessages(file, out, why))
            return false;
    return sendMessages(send, channel, out, why);
}

// Twelve fields, which read() takes by position: the channel is field 2, send 5, sysex 6, the bank
// 7 and 8, the audio system 10 and the rate 11. A new field must be added in both. The channel is
// written from 1, so 0 becomes "1".
std::string externalSetup::text() const {
    const std::string numbers =
        std::to_string(channel + 1) + "|" + std::to_string(settleMs) + "|" + numberText(preRollMs);
    const std::string bank = std::to_string(bankMsb) + "|" + std::to_string(bankLsb);
    return escaped(midiOut) + "|" + joined(audioIn) + "|" + numbers + "|" + escaped(send) + "|" +
           joined(sysex) + "|" + bank + "|" + escaped(programNames) + "|" + audioSystem + "|" +
           std::to_string(rate);
}

bool externalSetup::read(const std::string& text, externalSetup& setup, std::string& why) {
    const std::vector<std::string> fields = splitAt(text, '|');
    // Ten fields before ALSA came: JACK's, at the server's rate.
    if ((fields.size() != 10 && fields.size() != 12) || fields[0].empty() || fields[1].empty()) {
        why = "an external instrument needs a MIDI output and an audio input";
        return false;
    }
    // From here on the caller's setup is replaced, even when a later check fails. The defaults
    // give a text of ten fields "jack" and rate 0.
    setup = externalSetup{};
    setup.midiOut = unescaped(fields[0]);
    // Taken before the inputs, as it decides whether a comma separates them; whether it is a known
    // system is checked further down.
    if (fields.size() == 12)
        setup.audioSystem = fields[10];
    // An ALSA device's name holds commas of its own ("hw:1,0"): it is one device.
    setup.audioIn = setup.audioSystem == "alsa" ? std::vector<std::string>{unescaped(fields[1])}
                                                : namesOf(fields[1]);
    if (setup.audioIn.empty() || setup.audioIn.size() > 2) {
        why = "an external instrument is recorded from one or two audio inputs";
        return false;
    }
    for (const std::string& in : setup.audioIn)
        if (in.empty()) {
            why = "an audio input of the external instrument has no name";
            return false;
        }
    if (!numberOf(fields[2], setup.channel) || !numberOf(fields[3], setup.settleMs) ||
        !numberOf(fields[4], setup.preRollMs) || !numberOf(fields[7], setup.bankMsb) ||
        !numberOf(fields[8], setup.bankLsb)) {
        why = "the external instrument's channel, settle time or pre-roll is not a number";
        return false;
    }
    // The text counts channels from 1. A "0" becomes -1 and is refused by the next check.
    --setup.channel;
    if (setup.channel < 0 || setup.channel > 15 || setup.settleMs < 0 || setup.preRollMs < 0) {
        why = "the MIDI channel is 1 to 16, the settle time and pre-roll 0 or more";
        return false;
    }
    // A negative number means not set. An MSB may stand alone, but an LSB needs its MSB.
    if (setup.bankMsb > 127 || setup.bankLsb > 127 || (setup.bankLsb >= 0 && setup.bankMsb < 0)) {
        why = "a bank select is MSB[,LSB], each 0 to 127";
        return false;
    }
    setup.programNames = unescaped(fields[9]);
    // -1 marks a rate that did not parse, so that an unknown audio system is reported before it.
    if (fields.size() == 12 && !numberOf(fields[11], setup.rate))
        setup.rate = -1;
    if (setup.audioSystem != "jack" && setup.audioSystem != "alsa") {
        why = "the audio system is jack or alsa, not \"" + setup.audioSystem + "\"";
        return false;
    }
    if (setup.rate < 0) {
        why = "the external instrument's rate is not a number";
        return false;
    }
    setup.send = unescaped(fields[5]);
    // Built only to be checked and then dropped, so that a mistyped message is refused when the
    // setup is read. The channel must be set by now.
    std::vector<midiMessage> messages;
    if (!sendMessages(setup.send, setup.channel, messages, why))
        return false;
    if (!fields[6].empty())
        setup.sysex = namesOf(fields[6]);
    // "a.syx," splits into a name and an empty one, which is caught here.
    for (const std::string& file : setup.sysex)
        if (file.empty()) {
            why = "a system exclusive file of the external instrument has no name";
            return false;
        }
    return true;
}

} // namespace kelvanorix
