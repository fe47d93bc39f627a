#pragma once

#include "kernel/pluginReference.h"

namespace kelvanorix {

// Whether the instrument plugin names makes a sound on a probe note, so that a list of
// instruments can mark those that need something loaded first (a sampler without samples, as
// LSP's are): loaded in a host of its own, it is played middle C at velocity 100, held a tenth of
// a second, again for up to half a second in all (a plugin that builds its sound as it loads
// gets that long). False for one that stays silent, gives undefined values or does not load.
// Its code runs in this process.
bool soundsOnProbe(const pluginReference& plugin);

} // namespace kelvanorix
