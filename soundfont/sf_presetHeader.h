#pragma once

#include "soundfont/list.h"
#include "soundfont/sf_zone.h"

#include <cstdint>

namespace kelvanorix {

// One preset. The name is 20 bytes, zero-padded, terminated only when shorter. A default
// preset is the terminal record "EOP".
struct sf_presetHeader {
    char name[20] = {'E', 'O', 'P'};
    std::uint16_t preset = 0;
    std::uint16_t bank = 0;
    std::uint16_t presetBagIndex = 0; // the writer computes the index it writes
    std::uint32_t library = 0;
    std::uint32_t genre = 0;
    std::uint32_t morphology = 0;
    list<sf_zone> zones;
};

} // namespace kelvanorix
