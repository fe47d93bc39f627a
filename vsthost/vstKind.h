#pragma once

#include "kernel/pluginKind.h"

namespace kelvanorix {

// VST 2 libraries of this system: named by their file, found by their suffix in the folders
// given, probed by running their entry, loaded through vstMachine, their sound kept as a VST
// preset file (.fxp, or .fxb with every program). Any text no other kind recognises is taken
// for one, so it comes last in the registry.
class vstKind : public pluginKind {
public:
    static constexpr const char* format = "vst2";
    static const vstKind& instance();

    const char* label() const override { return "VST"; }
    bool owns(const pluginReference& plugin) const override;
    std::optional<pluginReference> recognise(const std::string& text,
                                             std::string& whyNot) const override;
    std::vector<installedPlugin> installed(const std::vector<std::string>& folders) const override;
    bool probedByRunning() const override { return true; }
    int probe(const std::string& path) const override;
    std::string load(machineHost& host, int slot, const pluginReference& plugin) const override;
    std::string soundExtension(bool bank) const override { return bank ? ".fxb" : ".fxp"; }
};

// VST 2 libraries built for Windows, on a system that is not: only the Windows worker loads
// them, under Wine; they are recognised by their first bytes, whatever their name. 32-bit ones
// and those for other processors are refused, with the reason, when they are loaded. A Windows
// build has none: its libraries are its own.
class windowsVstKind : public vstKind {
public:
    static const windowsVstKind& instance();

    bool owns(const pluginReference& plugin) const override;
    std::optional<pluginReference> recognise(const std::string& text,
                                             std::string& whyNot) const override;
    std::vector<installedPlugin> installed(const std::vector<std::string>&) const override {
        return {};
    }
    bool probedByRunning() const override { return false; }
    std::string load(machineHost& host, int slot, const pluginReference& plugin) const override;
    bool underWine() const override { return true; }
    std::string refusal(const pluginReference& plugin) const override;
};

} // namespace kelvanorix
