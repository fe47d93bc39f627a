#pragma once

#include <filesystem>
#include <string>

namespace kelvanorix::bench {

// The plugins the benchmarks play: 0 the demo instrument built with them, 1 amsynth from
// Debian's package, 2 Nekobi (Debian's dpf-plugins-vst), a synth that costs little.
inline std::string pluginPath(int which) {
    if (which == 0)
        return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() /
                "plugins/kelvanorix-demo.so")
            .string();
    return which == 1 ? "/usr/lib/vst/amsynth_vst.so" : "/usr/lib/vst/Nekobi-vst.so";
}

} // namespace kelvanorix::bench
