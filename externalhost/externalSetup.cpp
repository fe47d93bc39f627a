#include "externalhost/externalSetup.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace kelvanorix {

std::vector<std::string> splitAt(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, by))
        parts.push_back(part);
    if (!text.empty() && text.back() == by)
        parts.emplace_back();
    return parts;
}

std::string externalSetup::text() const {
    std::string ins;
    for (const std::string& in : audioIn)
        ins += (ins.empty() ? "" : ",") + in;
    std::string files;
    for (const std::string& file : sysex)
        files += (files.empty() ? "" : ",") + file;
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%d|%d|%g", channel + 1, settleMs, preRollMs);
    char bank[32];
    std::snprintf(bank, sizeof bank, "%d|%d", bankMsb, bankLsb);
    return midiOut + "|" + ins + "|" + numbers + "|" + send + "|" + files + "|" + bank + "|" +
           programNames + "|" + audioSystem + "|" + std::to_string(rate);
}

bool externalSetup::read(const std::string& text, externalSetup& setup, std::string& why) {
    const std::vector<std::string> fields = splitAt(text, '|');
    // Ten fields before ALSA came: JACK's, at the server's rate.
    if ((fields.size() != 10 && fields.size() != 12) || fields[0].empty() || fields[1].empty()) {
        why = "an external instrument needs a MIDI output and an audio input";
        return false;
    }
    setup = externalSetup{};
    setup.midiOut = fields[0];
    if (fields.size() == 12)
        setup.audioSystem = fields[10];
    // An ALSA device's name holds commas of its own ("hw:1,0"): it is one device.
    setup.audioIn =
        setup.audioSystem == "alsa" ? std::vector<std::string>{fields[1]} : splitAt(fields[1], ',');
    if (setup.audioIn.empty() || setup.audioIn.size() > 2) {
        why = "an external instrument is recorded from one or two audio inputs";
        return false;
    }
    try {
        setup.channel = std::stoi(fields[2]) - 1;
        setup.settleMs = std::stoi(fields[3]);
        setup.preRollMs = std::stod(fields[4]);
        setup.bankMsb = std::stoi(fields[7]);
        setup.bankLsb = std::stoi(fields[8]);
    } catch (const std::exception&) {
        why = "the external instrument's channel, settle time or pre-roll is not a number";
        return false;
    }
    if (setup.channel < 0 || setup.channel > 15 || setup.settleMs < 0 || setup.preRollMs < 0) {
        why = "the MIDI channel is 1 to 16, the settle time and pre-roll 0 or more";
        return false;
    }
    if (setup.bankMsb > 127 || setup.bankLsb > 127 || (setup.bankLsb >= 0 && setup.bankMsb < 0)) {
        why = "a bank select is MSB[,LSB], each 0 to 127";
        return false;
    }
    setup.programNames = fields[9];
    if (fields.size() == 12) {
        try {
            setup.rate = std::stoi(fields[11]);
        } catch (const std::exception&) {
            setup.rate = -1;
        }
    }
    if (setup.audioSystem != "jack" && setup.audioSystem != "alsa") {
        why = "the audio system is jack or alsa, not \"" + setup.audioSystem + "\"";
        return false;
    }
    if (setup.rate < 0) {
        why = "the external instrument's rate is not a number";
        return false;
    }
    setup.send = fields[5];
    if (!fields[6].empty())
        setup.sysex = splitAt(fields[6], ',');
    return true;
}

} // namespace kelvanorix
