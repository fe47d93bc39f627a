#pragma once

#include "soundfont/list.h"
#include "soundfont/sf_zone.h"

#include <cstdint>

namespace kelvanorix {

// One instrument. The name is 20 bytes, zero-padded, terminated only when shorter. A default
// instrument is the terminal record "EOI".
struct sf_instrumentHeader {
    char name[20] = {'E', 'O', 'I'};
    std::uint16_t instrumentBagIndex = 0; // set by the writer
    list<sf_zone> zones;
};

} // namespace kelvanorix
