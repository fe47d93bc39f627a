#pragma once

#include "kernel/pluginKind.h"

namespace kelvanorix {

// External instruments: a hardware synth (or a program) played over JACK's MIDI and recorded
// from its audio, in real time. Named by the text "external|" and its setup (externalSetup);
// none is installed or probed, and none keeps a sound of its own.
class externalKind : public pluginKind {
public:
    static constexpr const char* format = "external";
    static constexpr const char* prefix = "external|";
    static const externalKind& instance();

    const char* label() const override { return "external"; }
    bool owns(const pluginReference& plugin) const override { return plugin.format == format; }
    std::optional<pluginReference> recognise(const std::string& text,
                                             std::string& whyNot) const override;
    bool namesAFile() const override { return false; }
    bool playsInRealTime() const override { return true; }
    bool keepsItsSoundUnasked() const override { return true; }
    std::vector<installedPlugin> installed(const std::vector<std::string>&) const override {
        return {};
    }
    std::string load(machineHost& host, int slot, const pluginReference& plugin) const override;
    std::string textOf(const pluginReference& plugin) const override;
    std::string soundExtension(bool) const override { return ""; }
};

} // namespace kelvanorix
