#pragma once

#include "kernel/pluginKind.h"

namespace kelvanorix {

// VST3 plugins: a .vst3 bundle (or the library in it), and which of its audio classes by its
// class ID or name (empty: the module's one instrument); found in VST3_PATH, ~/.vst3,
// /usr/lib/vst3 and /usr/local/lib/vst3, probed by running their module (in workers), loaded
// through vst3Machine, their sound kept as a VST3 preset file.
class vst3Kind : public pluginKind {
public:
    static constexpr const char* format = "vst3";
    static const vst3Kind& instance();

    const char* label() const override { return "VST3"; }
    bool owns(const pluginReference& plugin) const override;
    bool holdsSeveral() const override { return true; }
    std::vector<modulePlugin> pluginsOf(const std::string& path) const override;
    std::string textOf(const pluginReference& plugin) const override;
    std::optional<pluginReference> recognise(const std::string& text,
                                             std::string& whyNot) const override;
    // The folders are VST3's own, not those given (which are VST 2's).
    std::vector<installedPlugin> installed(const std::vector<std::string>& folders) const override;
    bool probedByRunning() const override { return true; }
    int probe(const std::string& path) const override;
    std::string load(machineHost& host, int slot, const pluginReference& plugin) const override;
    // One program's state (the component's and the controller's); no bank.
    std::string soundExtension(bool bank) const override { return bank ? "" : ".vstpreset"; }
};

// VST3 bundles built for Windows alone (a library in Contents/x86_64-win and none for this
// system), or a Windows library named .vst3, on a system that is not Windows: only the Windows
// worker loads them, under Wine. 32-bit ones and those for other processors are refused, with
// the reason, when they are loaded.
class windowsVst3Kind : public vst3Kind {
public:
    static const windowsVst3Kind& instance();

    bool owns(const pluginReference& plugin) const override;
    std::optional<pluginReference> recognise(const std::string& text,
                                             std::string& whyNot) const override;
    std::vector<installedPlugin> installed(const std::vector<std::string>&) const override {
        return {};
    }
    bool probedByRunning() const override { return false; }
    std::vector<modulePlugin> pluginsOf(const std::string&) const override { return {}; }
    std::string load(machineHost& host, int slot, const pluginReference& plugin) const override;
    bool underWine() const override { return true; }
    std::string refusal(const pluginReference& plugin) const override;
};

// The folders VST3 plugins are installed in, those that exist.
std::vector<std::string> vst3Folders();

} // namespace kelvanorix
