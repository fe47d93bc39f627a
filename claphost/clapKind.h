#pragma once

#include "kernel/pluginKind.h"

namespace kelvanorix {

// CLAP plugins: a .clap file, and which of its plugins by its id (empty: the file's one
// instrument); found in CLAP_PATH, ~/.clap, /usr/lib/clap and /usr/local/lib/clap, probed by
// running their entry (in workers), loaded through clapMachine, their state kept as their
// sound.
class clapKind : public pluginKind {
public:
    static constexpr const char* format = "clap";
    static const clapKind& instance();

    const char* label() const override { return "CLAP"; }
    bool owns(const pluginReference& plugin) const override;
    bool holdsSeveral() const override { return true; }
    std::vector<modulePlugin> pluginsOf(const std::string& path) const override;
    std::string textOf(const pluginReference& plugin) const override;
    std::optional<pluginReference> recognise(const std::string& text,
                                             std::string& whyNot) const override;
    // The folders are CLAP's own, not those given (which are VST 2's).
    std::vector<installedPlugin> installed(const std::vector<std::string>& folders) const override;
    bool probedByRunning() const override { return true; }
    int probe(const std::string& path) const override;
    std::string load(machineHost& host, int slot, const pluginReference& plugin) const override;
    // One program's state is kept; there is no bank of programs.
    std::string soundExtension(bool bank) const override { return bank ? "" : ".fxp"; }
};

// CLAP files built for Windows, on a system that is not: only the Windows worker loads them,
// under Wine; they are recognised by their first bytes. 32-bit ones and those for other
// processors are refused, with the reason, when they are loaded.
class windowsClapKind : public clapKind {
public:
    static const windowsClapKind& instance();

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

// The folders CLAP plugins are installed in, those that exist.
std::vector<std::string> clapFolders();

} // namespace kelvanorix
