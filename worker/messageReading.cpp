#include "worker/messageReading.h"

#include "workers/workerProtocol.h"

namespace kelvanorix {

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
