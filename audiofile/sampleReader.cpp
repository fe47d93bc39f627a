/*
 * Gives readers a load that fails and a replaceable error text.
 */
#include "audiofile/sampleReader.h"

namespace kelvanorix {

bool sampleReader::load(const std::string&, h8v2_sample*) {
    return false;
}

void sampleReader::setError(const std::string& text) {
    errorText = text;
}

} // namespace kelvanorix
