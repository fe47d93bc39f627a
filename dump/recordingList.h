#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace kelvanorix {

// The recordings one line at the end of a dump names. A list that keeps only its first few
// names counts the rest, so that a catalogue of thousands of notes holds no more than a line's
// worth of text, however many of them the line is about.
class recordingList {
public:
    static constexpr std::size_t everyName = std::numeric_limits<std::size_t>::max();

    explicit recordingList(std::size_t namesKept = everyName) : namesKept(namesKept) {}

    void add(const std::string& label);
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // The names, "C-4, D-4", and " and 3 more" for those not kept.
    std::string text() const;

private:
    std::size_t namesKept;
    std::size_t count = 0;
    std::vector<std::string> names;
};

} // namespace kelvanorix
