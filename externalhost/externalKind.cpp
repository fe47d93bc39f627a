/*
 * Turns a prefixed text into a reference holding its setup, and back, and has the host load that
 * setup through the external machine's factory.
 */
#include "externalhost/externalKind.h"

#include "externalhost/externalMachine.h"
#include "kernel/machineHost.h"

namespace kelvanorix {

const externalKind& externalKind::instance() {
    static const externalKind kind;
    return kind;
}

std::optional<pluginReference> externalKind::recognise(const std::string& text,
                                                       std::string& whyNot) const {
    // whyNot stays untouched here, as the text is simply not of this kind; a bad setup after the
    // prefix is another matter.
    if (text.rfind(prefix, 0) != 0)
        return std::nullopt;
    externalSetup setup;
    if (!externalSetup::read(text.substr(std::string(prefix).size()), setup, whyNot))
        return std::nullopt;
    return pluginReference{format, "jack", setup.text()};
}

std::string externalKind::textOf(const pluginReference& plugin) const {
    return prefix + plugin.id;
}

std::string externalKind::load(machineHost& host, int slot, const pluginReference& plugin) const {
    host.useFactory(externalMachine::factory());
    if (host.loadMachine(slot, plugin.id.c_str()))
        return {};
    // An empty text means success, so a failure without a reason still needs words.
    return host.lastLoadFailure().empty() ? "The instrument did not load." : host.lastLoadFailure();
}

} // namespace kelvanorix
