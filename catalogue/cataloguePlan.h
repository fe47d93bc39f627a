#pragma once

#include "catalogue/catalogueJob.h"
#include "catalogue/catalogueUnits.h"

#include <string>
#include <vector>

namespace kelvanorix {

// A job's plan, frozen in its output root by the first plan or run: what each plugin was and
// showed then, and every unit with its fingerprint. Every shard records the frozen plan's units,
// so nodes that see a plugin differently cannot lose units between them, and a run or merge
// on a job or a node that disagrees with it is refused.
struct cataloguePlan {
    std::string root;
    std::vector<jobPlugin> plugins;
    std::vector<pluginFacts> facts; // one per plugin
    std::vector<catalogueUnit> units;
};

// Where the plan is kept, relative to the output root.
constexpr const char* planFileName = ".kelvanorix/plan.json";

std::string planText(const cataloguePlan& plan);
// Throws jobError when text is not a plan.
cataloguePlan readPlan(const std::string& text);

// How now differs from frozen, in words ("the options of amsynth differ: ..."), or nothing when
// they agree. With shown, now's plugins were read on this machine: what they show of themselves
// and the units they make count; without, only the job and the files are compared. A plugin
// that could not be read here is no difference: it is left out.
std::string planDifference(const cataloguePlan& frozen, const cataloguePlan& now, bool shown);

} // namespace kelvanorix
