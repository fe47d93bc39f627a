/*
 * By default an output takes every recording, whatever its index.
 */
#include "outputs/outputSink.h"

namespace kelvanorix {

bool outputSink::wants(std::size_t) const {
    return true;
}

} // namespace kelvanorix
