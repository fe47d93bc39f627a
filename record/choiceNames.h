#pragma once

#include "record/dumpSettings.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanorix {

// A choice of a dump's settings as the command line names it.
template <class Value> struct namedChoice {
    std::string_view name;
    Value value;
};

// One table for each choice, read by both front ends: the command line takes the names, the
// window's lists offer the values in this order.
inline constexpr namedChoice<sampleFormat> sampleFormatChoices[] = {
    {"16", sampleFormat::pcm16}, {"24", sampleFormat::pcm24}, {"32f", sampleFormat::float32}};
inline constexpr namedChoice<normalization> normalizationChoices[] = {
    {"off", normalization::off}, {"bank", normalization::bank}, {"note", normalization::note}};
inline constexpr namedChoice<velocityTracking> trackingChoices[] = {
    {"auto", velocityTracking::automatic},
    {"on", velocityTracking::on},
    {"off", velocityTracking::off}};

// The names of a table, in its order.
template <class Value, std::size_t N>
std::vector<std::string> choiceNames(const namedChoice<Value> (&table)[N]) {
    std::vector<std::string> names;
    for (const namedChoice<Value>& choice : table)
        names.emplace_back(choice.name);
    return names;
}

// The value named name; the table's first for a name it does not hold.
template <class Value, std::size_t N>
Value choiceNamed(const namedChoice<Value> (&table)[N], std::string_view name) {
    for (const namedChoice<Value>& choice : table)
        if (choice.name == name)
            return choice.value;
    return table[0].value;
}

// The value at index of the table, as a list offering them in order holds it; the table's first
// for an index outside it.
template <class Value, std::size_t N>
Value choiceAt(const namedChoice<Value> (&table)[N], int index) {
    return index >= 0 && static_cast<std::size_t>(index) < N ? table[index].value : table[0].value;
}

} // namespace kelvanorix
