/*
 * Joins the kept labels with commas and counts every label, kept or not.
 */
#include "dump/recordingList.h"

namespace kelvanorix {

void recordingList::add(const std::string& label) {
    if (names.size() < namesKept)
        names.push_back(label);
    ++count;
}

std::string recordingList::text() const {
    std::string listed;
    for (const std::string& name : names)
        listed += (listed.empty() ? "" : ", ") + name;
    // Five labels with two kept read "C-4, D-4 and 3 more".
    if (count > names.size())
        listed += " and " + std::to_string(count - names.size()) + " more";
    return listed;
}

} // namespace kelvanorix
