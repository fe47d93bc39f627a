#pragma once

#include "kernel/pluginKind.h"

namespace kelvanorix {

// LV2 plugins, hosted through lilv: named by an installed plugin's URI or by a bundle's folder,
// listed from lilv's catalogue, their state kept as their sound. A build without lilv knows
// none.
class lv2Kind : public pluginKind {
public:
    static constexpr const char* format = "lv2";
    static const lv2Kind& instance();

    const char* label() const override { return "LV2"; }
    bool owns(const pluginReference& plugin) const override { return plugin.format == format; }
    std::optional<pluginReference> recognise(const std::string& text,
                                             std::string& whyNot) const override;
    bool namesAFile() const override { return false; }
    std::string textOf(const pluginReference& plugin) const override { return plugin.id; }
    std::vector<installedPlugin> installed(const std::vector<std::string>& folders) const override;
    std::string load(machineHost& host, int slot, const pluginReference& plugin) const override;
    // One program's state is kept; there is no bank of every program's.
    std::string soundExtension(bool bank) const override { return bank ? "" : ".fxp"; }
};

} // namespace kelvanorix
