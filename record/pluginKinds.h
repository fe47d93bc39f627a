#pragma once

#include "kernel/pluginKind.h"

#include <string>
#include <vector>

namespace kelvanorix {

// Every kind of plugin the tool hosts, in the order a name the user gives is tried: a new kind
// is its folder beside vsthost/ and its line in pluginKinds.cpp.
const std::vector<const pluginKind*>& pluginKinds();

// The kind plugin is of; null when the tool hosts no such kind.
const pluginKind* kindOf(const pluginReference& plugin);

// "VST", "LV2": the kind of plugin as the user reads it ("plugin" for a kind not hosted).
std::string formatName(const pluginReference& plugin);

// The text that names plugin as the user may type it (see pluginKind::textOf): referenceFor
// takes it back.
std::string referenceText(const pluginReference& plugin);

} // namespace kelvanorix
