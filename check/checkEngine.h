#pragma once

#include "check/checkResult.h"
#include "check/checkTakes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvanorix {

// The check: the plugin played at the plan's keys as a musician plays it (a tap, a hold, every
// velocity), the instrument played the same way in a player, and the two compared note by note.
//
// Call recordReference once, then checkFormat for each format a player plays (the reference is
// recorded once for them all), then summarize.

// The plugin's takes at every key of plan; none, with error set, when one could not be recorded.
std::optional<std::vector<keyTakes>> recordReference(const checkPlan& plan, referenceSource& plugin,
                                                     std::string& error);

// Plays every key of plan through player as the plugin was played and adds a checked note for
// each to result. The player's own gain is taken out: the level of the loudest velocity recorded
// (calibrationVelocity) at the first root is made the plugin's. false, with error set, when the
// player failed or, asked before each key, stopAsked answered true (error "stopped"). loops: of
// each key of the plan, the loop its hold plays in this format (none, or no list: the instrument
// does not loop there), whose wraps are judged for clicks.
bool checkFormat(const checkPlan& plan, const std::vector<keyTakes>& plugin, notePlayer& player,
                 const std::string& format, checkResult& result, std::string& error,
                 const std::vector<std::optional<heldLoop>>& loops = {},
                 const std::function<bool()>& stopAsked = {});

// Compares one key's takes, the instrument's levels moved by gainDb; loop: the one its hold plays.
checkedNote compareKey(const checkPlan& plan, std::size_t keyIndex, const keyTakes& plugin,
                       const keyTakes& instrument, double gainDb, const checkTolerances& tolerances,
                       const std::optional<heldLoop>& loop = std::nullopt);

// Whether one verdict is worse than another: a failure than a pass, else the larger figure (a
// release that never came the largest). A note's verdict, and a criterion's worst, is its worst.
bool worseThan(const checkedNote::verdict& one, const checkedNote::verdict& other);

// Each criterion's tally over the notes of each format played.
void summarize(checkResult& result);

// Whether a release the instrument took is within tolerances of the plugin's, both ways;
// left: the seconds the takes hold after the key-up, which a release never reached outlasts.
bool releaseAgrees(const releasePair& release, double left, const checkTolerances& tolerances);

} // namespace kelvanorix
