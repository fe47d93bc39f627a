#include "worker/messageReading.h"

#include "workers/workerProtocol.h"

#include <charconv>

namespace kelvanorix {

bool number(const std::string& text, long long lowest, long long highest, long long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
           value >= lowest && value <= highest;
}

bool decimal(const std::string& text, double& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

bool readLine(std::FILE* in, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
        if (c == '\n')
            return true;
        if (line.size() >= workerProtocol::longestLine) {
            tooLong = true;
            return true;
        }
        line += static_cast<char>(c);
    }
    tooLong = !line.empty(); // a last line without its end is cut short, no message
    return false;
}

} // namespace kelvanorix
