/*
 * Compares an instrument, as a player sounds it, with takes of the plugin and judges the
 * differences against tolerances. The order is planFor, recordReference, checkFormat for a format,
 * then summarize, and only then does passed() mean anything. checkFormat plays the instrument as
 * the plugin was played, finds one gain for all of it and compares key by key. Lists of takes run
 * parallel to the plan's keys and velocities and are indexed without further checks. The plugin's
 * takes decide where both sides are measured.
 */
#include "check/checkEngine.h"

#include "analysis/noteMeasures.h"
#include "record/noteNames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace kelvanorix {

namespace {

constexpr double windowSeconds = 0.01;
constexpr double silentDb = -100.0; // a velocity the plugin does not sound at is not judged
// Below this, the plugin's note has no steady pitch to compare (noise, a sweep).
constexpr double pitchedCorrelation = 0.8;

// 441 frames at 44100. The rate must be at least 50, or the window rounds to 0 and callers divide
// by it.
std::size_t windowFramesAt(int rate) {
    return static_cast<std::size_t>(std::lround(windowSeconds * rate));
}

// The mask keeps the index within 0 to 127 for any key.
std::string nameOf(int key) {
    return noteNames[static_cast<std::size_t>(key & 127)].data();
}

// Equal temperament from key 69 at 440 Hz: 12 keys up doubles it, so key 81 gives 880 Hz.
double keyHz(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// Silence stays silence whatever the player's gain: lifted above the floor, a note cut to
// nothing would never seem to fall 60 dB.
std::vector<float> shifted(std::vector<float> levels, double gainDb) {
    for (float& level : levels)
        if (level > levelFloorDb)
            level = static_cast<float>(std::max(levelFloorDb, static_cast<double>(level) + gainDb));
    return levels;
}

// Both takes are measured from the plugin's note-off, and the gain goes to the instrument alone.
// The envelopes share one window size, so the same index is the same time in each.
takeFigures figuresOf(const noteTake& plugin, const noteTake& instrument, double gainDb, int rate) {
    takeFigures figures;
    const std::size_t window = windowFramesAt(rate);
    figures.seconds = static_cast<double>(plugin.noteOffFrame) / rate;
    figures.plugin = levelEnvelope(plugin.samples, window, plugin.second);
    figures.instrument =
        shifted(levelEnvelope(instrument.samples, window, instrument.second), gainDb);
    // Skips the window the key-up falls in, which may mix held and released sound: at 44100, a
    // note-off at frame 22270 lies in window 50, and the fall is timed from window 51.
    const std::size_t from = static_cast<std::size_t>(plugin.noteOffFrame) / window + 1;
    figures.release20 = {fallSeconds(figures.plugin, from, 20.0, windowSeconds),
                         fallSeconds(figures.instrument, from, 20.0, windowSeconds)};
    figures.release60 = {fallSeconds(figures.plugin, from, 60.0, windowSeconds),
                         fallSeconds(figures.instrument, from, 60.0, windowSeconds)};
    return figures;
}

// Where a note's pitch is compared: 0.5 s of the hold from 0.1 s, past the attack; but where
// the plugin has fallen 20 dB below its peak by then (a hit, a pluck), from just after the peak
// until it has, so that a percussive note is heard where it sounds.
std::pair<std::size_t, std::size_t> pitchStretch(const std::vector<float>& envelope,
                                                 long long noteOffFrame, int rate) {
    // Counts whole windows before key-up, so the peak is sought in the hold and not in the
    // release.
    const std::size_t window = windowFramesAt(rate);
    const std::size_t held =
        std::min(envelope.size(), static_cast<std::size_t>(std::max(0LL, noteOffFrame)) / window);
    if (held == 0)
        return {0, 0};
    const auto peak = static_cast<std::size_t>(
        std::max_element(envelope.begin(), envelope.begin() + static_cast<std::ptrdiff_t>(held)) -
        envelope.begin());
    const double audible = static_cast<double>(envelope[peak]) - 20.0;
    std::size_t first = std::lround(0.1 / windowSeconds);
    // Also taken when the hold is shorter than 0.1 s. With the peak in window 1 and window 10
    // already 25 dB below it, the stretch starts at window 3; it never starts beyond the last held
    // window.
    if (first >= held || envelope[first] < audible)
        first = std::min(peak + 2, held - 1);
    std::size_t last = first;
    while (last < held && last - first < std::lround(0.5 / windowSeconds) &&
           envelope[last] >= audible)
        ++last;
    // Given as first frame and number of frames: a steady note held for 1 s at 44100 gives 4410
    // and 22050. At least 5 windows, 50 ms, are returned even when the sound falls away sooner, so
    // that there is some wave to measure.
    return {first * window, (std::max(last, first + 5) - first) * window};
}

// How long a release could be watched: 300 windows with the key up at 1 s leave 2 s. It stands in
// for the release time of a side that never fell far enough.
double leftAfterKeyUp(const takeFigures& take) {
    return std::max(0.0, static_cast<double>(take.plugin.size()) * windowSeconds - take.seconds);
}

// Keeps one verdict for each criterion of a note, the worst so far, so a later velocity that
// passes cannot hide one that failed. Of two equally bad, the earlier stays.
void judge(checkedNote& note, const checkedNote::verdict& verdict) {
    for (checkedNote::verdict& v : note.verdicts)
        if (v.criterion == verdict.criterion) {
            if (worseThan(verdict, v))
                v = verdict;
            return;
        }
    note.verdicts.push_back(verdict);
}

// Velocity 0 marks a verdict that belongs to no single velocity.
void judge(checkedNote& note, const std::string& criterion, bool passed, double value,
           int velocity = 0) {
    judge(note, {criterion, passed, value, velocity, std::nullopt});
}

// The falls of 20 dB and of 60 dB share one criterion, so judge leaves the worse of the two.
void judgeRelease(checkedNote& note, const std::string& criterion, const takeFigures& take,
                  const checkTolerances& tolerances) {
    const double left = leftAfterKeyUp(take);
    for (const auto& [release, fallDb] :
         {std::pair{&take.release20, 20.0}, std::pair{&take.release60, 60.0}}) {
        // Neither side fell that far within the take, so there is nothing to compare and no
        // verdict is given.
        if (!release->plugin && !release->instrument)
            continue;
        checkedNote::verdict v{criterion, releaseAgrees(*release, left, tolerances), 0.0, 0,
                               std::nullopt};
        // Positive when the instrument falls more slowly than the plugin. If just one side fell,
        // there is no difference to give, and the verdict names the side that did not.
        if (release->plugin && release->instrument)
            v.value = *release->instrument - *release->plugin;
        else
            v.unreached = unreachedFall{release->plugin ? "instrument" : "plugin", fallDb, left};
        judge(note, v);
    }
}

constexpr double clickWindowSeconds = 0.0015;
constexpr double aroundWrapSeconds = 0.02;

// The plugin's and the instrument's wave aroundWrapSeconds either side of the first wrap, at end
// (frames of the hold); none when the takes end first.
void aroundFirstWrap(loopFigures& figures, double end, const noteTake& plugin, const noteTake& hold,
                     double gainDb, int rate) {
    // 882 frames at 44100, so the piece is 40 ms long. It is copied whole or not at all: both
    // takes must cover it.
    const auto around = static_cast<long long>(std::lround(aroundWrapSeconds * rate));
    const long long first = std::llround(end) - around;
    const auto last = static_cast<long long>(std::min(hold.samples.size(), plugin.samples.size()));
    if (first >= 0 && first + 2 * around <= last) {
        // From decibels to a factor, about 2 for 6 dB, so that both waves are kept on the same
        // scale.
        const double gain = std::pow(10.0, gainDb / 20.0);
        figures.aroundFromSeconds = static_cast<double>(first) / rate;
        for (auto i = static_cast<std::size_t>(first);
             i < static_cast<std::size_t>(first + 2 * around); ++i) {
            figures.pluginAround.push_back(plugin.samples[i]);
            figures.instrumentAround.push_back(static_cast<float>(gain * hold.samples[i]));
        }
    }
}

// The hold's loop in the hold's own frames: the player reads the sample at ratio.
loopFigures loopFiguresOf(const heldLoop& loop, int key, const noteTake& plugin,
                          const noteTake& hold, double gainDb, int rate, std::optional<double> hz) {
    // An octave above the root with no fine tuning, ratio is 2: a loop from 10000 to 20000 in the
    // sample runs from 5000 to 10000 in the hold.
    const double ratio = std::pow(2.0, (key - loop.rootKey) / 12.0 + loop.tuneCents / 1200.0);
    const double start = static_cast<double>(loop.start) / ratio;
    const double end = static_cast<double>(loop.end) / ratio;
    const double length = end - start;
    loopFigures figures;
    figures.startSeconds = start / rate;
    figures.endSeconds = end / rate;
    const auto window = static_cast<std::size_t>(std::lround(clickWindowSeconds * rate));
    // Only while the key is held: after it the release, not the loop, shapes the wave.
    const auto keyUp = static_cast<std::size_t>(std::max(0LL, hold.noteOffFrame));
    std::vector<double> wraps;
    // Wraps follow one loop length apart, as long as the window after them ends before key-up.
    // They stay fractional, since rounding each would add up. A loop shorter than one frame gets
    // none; at length 0 this would never end.
    for (double wrap = end; length >= 1.0 && wrap + static_cast<double>(window) < keyUp;
         wrap += length)
        wraps.push_back(wrap);
    const auto from = static_cast<std::size_t>(std::ceil(start));
    // The worse channel counts. The second is empty for a mono take and is skipped.
    for (const std::vector<float>* channel : {&hold.samples, &hold.second})
        if (!channel->empty())
            if (const std::optional<double> clickDb =
                    wrapClickDb(*channel, wraps, from, keyUp, window,
                                hz ? std::optional<double>(rate / *hz) : std::nullopt))
                figures.clickDb = std::max(figures.clickDb.value_or(*clickDb), *clickDb);
    // Filled even when no click could be measured.
    aroundFirstWrap(figures, end, plugin, hold, gainDb, rate);
    return figures;
}

} // namespace

// A failure is worse than any pass; among equals the larger size wins. The comparison is strict,
// so callers that replace only on true keep the first of two equal verdicts.
bool worseThan(const checkedNote::verdict& one, const checkedNote::verdict& other) {
    if (one.passed != other.passed)
        return !one.passed;
    // A release that never came is further off than any that came.
    const auto size = [](const checkedNote::verdict& v) {
        if (v.unreached)
            return std::numeric_limits<double>::infinity();
        // A click below the looped stretch's own bend is none.
        return v.criterion == "loopClicks" ? v.value : std::fabs(v.value);
    };
    return size(one) > size(other);
}

// roots must be in ascending order. Between two that are not neighbours the key halfway is checked
// too, as the one furthest from a recorded root: 60 and 64 give 60, 62 and 64, with 62 marked as
// no root.
checkPlan planFor(const std::vector<int>& roots, int rate, int loudest) {
    checkPlan plan;
    plan.rate = rate;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (i > 0 && roots[i] - roots[i - 1] > 1) {
            plan.keys.push_back((roots[i] + roots[i - 1]) / 2);
            plan.roots.push_back(false);
        }
        plan.keys.push_back(roots[i]);
        plan.roots.push_back(true);
    }
    // Gives 1, 9, 17 and so on to 121; 127 is added by itself, as the steps of 8 miss it.
    for (int velocity = 1; velocity < 127; velocity += 8)
        plan.velocities.push_back(velocity);
    plan.velocities.push_back(127);
    plan.calibrationVelocity = std::clamp(loudest, 1, 127);
    // Inserted in its place, for example 100 between 97 and 105. The list must stay ascending:
    // steps are judged between neighbours, and its last entry is used as the loudest.
    if (std::find(plan.velocities.begin(), plan.velocities.end(), plan.calibrationVelocity) ==
        plan.velocities.end())
        plan.velocities.insert(std::upper_bound(plan.velocities.begin(), plan.velocities.end(),
                                                plan.calibrationVelocity),
                               plan.calibrationVelocity);
    return plan;
}

// Asked in both directions, so too fast fails like too slow. With a factor of 2, a slack of 0.1 s
// and a plugin release of 1 s, the instrument may take from 0.45 s to 2.1 s.
bool releaseAgrees(const releasePair& release, double left, const checkTolerances& tolerances) {
    const auto within = [&tolerances](double measured, double reference) {
        return measured <= tolerances.releaseFactor * reference + tolerances.releaseSlackSeconds;
    };
    if (release.plugin && release.instrument)
        return within(*release.instrument, *release.plugin) &&
               within(*release.plugin, *release.instrument);
    // The instrument took at least left, so it fails only if even that is too long: with the same
    // figures, 2 s left passes and 3 s fails.
    if (release.plugin) // the instrument never fell so far within the take: too slow?
        return within(left, *release.plugin);
    if (release.instrument) // the plugin outlasted the take: too fast?
        return within(left, *release.instrument);
    return true;
}

std::optional<std::vector<keyTakes>> recordReference(const checkPlan& plan, referenceSource& plugin,
                                                     std::string& error) {
    std::vector<keyTakes> takes;
    for (const int key : plan.keys) {
        std::optional<keyTakes> at = plugin.takesAt(key, plan);
        // compareKey and checkFormat index the taps by velocity, so a key with too few or too many
        // is refused here.
        if (!at || at->taps.size() != plan.velocities.size()) {
            error = "the plugin could not be recorded at " + nameOf(key) + ": " + plugin.failure();
            return std::nullopt;
        }
        takes.push_back(std::move(*at));
    }
    return takes;
}

// Both sides must hold one tap for each velocity of the plan, played with the same note-off.
checkedNote compareKey(const checkPlan& plan, std::size_t keyIndex, const keyTakes& plugin,
                       const keyTakes& instrument, double gainDb, const checkTolerances& tolerances,
                       const std::optional<heldLoop>& loop) {
    const int key = plan.keys[keyIndex];
    const double rate = plan.rate;
    checkedNote note;
    note.key = key;
    note.root = plan.roots[keyIndex];
    // The last velocity is the loudest, 127, so the tap's release is timed where it stands out
    // most.
    note.tap = figuresOf(plugin.taps.back(), instrument.taps.back(), gainDb, plan.rate);
    note.hold = figuresOf(plugin.hold, instrument.hold, gainDb, plan.rate);

    const auto [from, count] = pitchStretch(note.hold.plugin, plugin.hold.noteOffFrame, plan.rate);
    // Sought around the key's own pitch. Without a steady pitch in the plugin there is no pitch
    // verdict, and the nominal pitch serves for the brightness.
    const std::optional<double> pluginHz =
        fundamentalHz(plugin.hold.samples, from, count, rate, keyHz(key), pitchedCorrelation);
    // Sought around the plugin's pitch, not the key's, so a plugin that is itself out of tune is
    // not held against the instrument.
    const std::optional<double> instrumentHz =
        pluginHz ? fundamentalHz(instrument.hold.samples, from, count, rate, *pluginHz)
                 : std::nullopt;
    if (pluginHz) {
        // Where the plugin has a pitch and the instrument none, a whole octave is entered as the
        // error. Otherwise 442.5 Hz against 440 Hz gives about 9.8 cents.
        note.pitchCents = instrumentHz ? 1200.0 * std::log2(*instrumentHz / *pluginHz) : 1200.0;
        judge(note, "pitch", std::fabs(*note.pitchCents) <= tolerances.pitchCents,
              *note.pitchCents);
    }

    for (std::size_t v = 0; v < plan.velocities.size(); ++v) {
        const noteTake& p = plugin.taps[v];
        const noteTake& i = instrument.taps[v];
        const auto length = static_cast<std::size_t>(p.noteOffFrame);
        velocityFigures figures;
        figures.velocity = plan.velocities[v];
        figures.pluginDb = levelOf(p.samples, 0, length, p.second);
        figures.instrumentDb = levelOf(i.samples, 0, length, i.second) + gainDb;
        const double brightnessHz = pluginHz.value_or(keyHz(key));
        figures.pluginBrightness = brightnessShare(p.samples, 0, length, rate, brightnessHz);
        // Each at its own fundamental: a zone off in pitch is not also called dull.
        figures.instrumentBrightness =
            brightnessShare(i.samples, 0, length, rate, instrumentHz.value_or(brightnessHz));
        // Stored before velocities are skipped, so that v - 1 below is the entry of the velocity
        // before, and unjudged figures are still reported.
        note.velocities.push_back(figures);
        if (figures.pluginDb <= silentDb || figures.velocity < tolerances.lowestLevelVelocity)
            continue;
        const double level = figures.instrumentDb - figures.pluginDb;
        judge(note, "level", std::fabs(level) <= tolerances.levelDb, level, figures.velocity);
        // Needs both neighbours judged. If the plugin goes from -20 to -17 dB and the instrument
        // from -21 to -16, the levels are off by only 1 dB each but the step by 2. The gain
        // cancels out of it.
        if (v > 0 && note.velocities[v - 1].velocity >= tolerances.lowestLevelVelocity &&
            note.velocities[v - 1].pluginDb > silentDb) {
            const velocityFigures& before = note.velocities[v - 1];
            const double step =
                (figures.instrumentDb - before.instrumentDb) - (figures.pluginDb - before.pluginDb);
            judge(note, "step", std::fabs(step) <= tolerances.stepDb, step, figures.velocity);
        }
        // A plugin with almost nothing in this share would make the ratio meaningless, so it is
        // left out.
        if (figures.pluginBrightness && figures.instrumentBrightness &&
            *figures.pluginBrightness > 1e-4) {
            // The 1e-6 keeps the logarithm finite for an instrument with no such share. Half the
            // plugin's share gives about -3 dB.
            const double brightness =
                10.0 * std::log10(std::max(1e-6, *figures.instrumentBrightness) /
                                  *figures.pluginBrightness);
            judge(note, "brightness", std::fabs(brightness) <= tolerances.brightnessDb, brightness,
                  figures.velocity);
        }
    }

    // Counted in envelope windows, not frames: a key-up at frame 44100 with 441 to a window is
    // 100.
    const std::size_t keyUp =
        static_cast<std::size_t>(plugin.hold.noteOffFrame) / windowFramesAt(plan.rate);
    note.heldP95Db = heldDifferenceP95(note.hold.plugin, note.hold.instrument, 0, keyUp);
    if (note.heldP95Db)
        judge(note, "held", *note.heldP95Db <= tolerances.heldDb, *note.heldP95Db);
    judgeRelease(note, "releaseTap", note.tap, tolerances);
    judgeRelease(note, "releaseHold", note.hold, tolerances);
    if (loop) {
        // Compared at the phase of the wave the instrument plays: a zone off in pitch still loops.
        note.loop = loopFiguresOf(*loop, key, plugin.hold, instrument.hold, gainDb, plan.rate,
                                  instrumentHz ? instrumentHz : pluginHz);
        // Absent when no wrap could be measured, as when the key goes up before the loop first
        // ends; then there is no verdict.
        if (note.loop->clickDb)
            judge(note, "loopClicks", *note.loop->clickDb <= tolerances.loopClickDb,
                  *note.loop->clickDb);
    }
    // While the key is held: a release that ends too soon is the releases' to judge.
    const std::optional<std::size_t> stopped =
        stopsSoundingAt(note.hold.plugin, note.hold.instrument, 0, keyUp);
    // The index is a window's, so 37 becomes 0.37 s.
    if (stopped)
        note.stopsSoundingAt = static_cast<double>(*stopped) * windowSeconds;
    // Unlike the other criteria this one is judged for every note, with a value of 0 when it
    // passes.
    judge(note, "stopsSounding", !stopped, note.stopsSoundingAt.value_or(0.0));
    return note;
}

// Plays everything first, because the gain comes from one tap and is needed for every key. Notes
// are added only after all playing has worked, so on false result is unchanged. plugin must hold
// one entry for each key of the plan, as recordReference returns them.
bool checkFormat(const checkPlan& plan, const std::vector<keyTakes>& plugin, notePlayer& player,
                 const std::string& format, checkResult& result, std::string& error,
                 const std::vector<std::optional<heldLoop>>& loops,
                 const std::function<bool()>& stopAsked) {
    std::vector<keyTakes> instrument;
    for (std::size_t k = 0; k < plan.keys.size(); ++k) {
        // Asked once before each key, so a stop waits until the current key has been played
        // through.
        if (stopAsked && stopAsked()) {
            error = "stopped";
            return false;
        }
        keyTakes played;
        // The same note-off and the same length as the plugin's take, so that the two envelopes
        // line up window for window.
        const auto playLike = [&](const noteTake& take, int velocity) {
            std::optional<noteTake> heard =
                player.play(plan.keys[k], velocity, take.noteOffFrame,
                            static_cast<long long>(take.samples.size()));
            if (!heard)
                error = player.name() + " could not play " + nameOf(plan.keys[k]) + ": " +
                        player.failure();
            return heard;
        };
        for (std::size_t v = 0; v < plan.velocities.size(); ++v) {
            std::optional<noteTake> tap = playLike(plugin[k].taps[v], plan.velocities[v]);
            if (!tap)
                return false;
            played.taps.push_back(std::move(*tap));
        }
        std::optional<noteTake> hold = playLike(plugin[k].hold, plan.velocities.back());
        if (!hold)
            return false;
        played.hold = std::move(*hold);
        instrument.push_back(std::move(played));
    }
    // The player's gain: at the first root's loudest velocity the instrument is the plugin.
    const auto root = static_cast<std::size_t>(
        std::find(plan.roots.begin(), plan.roots.end(), true) - plan.roots.begin());
    // Falls back to the first key when the plan has no root, as it does to the last velocity when
    // the calibration velocity is not in the plan.
    const std::size_t calibration = root < plan.keys.size() ? root : 0;
    const auto loudest = static_cast<std::size_t>(
        std::find(plan.velocities.begin(), plan.velocities.end(), plan.calibrationVelocity) -
        plan.velocities.begin());
    const std::size_t at = loudest < plan.velocities.size() ? loudest : plan.velocities.size() - 1;
    const noteTake& reference = plugin[calibration].taps[at];
    const auto length = static_cast<std::size_t>(reference.noteOffFrame);
    const double instrumentDb = levelOf(instrument[calibration].taps[at].samples, 0, length,
                                        instrument[calibration].taps[at].second);
    // A plugin at -12 dB and an instrument at -18 give 6 dB. A silent instrument gets no gain, as
    // there is no level to match. Since one gain serves all keys and velocities, uneven levels
    // among them still show.
    const double gainDb =
        instrumentDb > levelFloorDb
            ? levelOf(reference.samples, 0, length, reference.second) - instrumentDb
            : 0.0;
    for (std::size_t k = 0; k < plan.keys.size(); ++k) {
        // loops may be shorter than the keys; keys beyond its end are compared as having no loop.
        checkedNote note = compareKey(plan, k, plugin[k], instrument[k], gainDb, result.tolerances,
                                      k < loops.size() ? loops[k] : std::nullopt);
        note.format = format;
        result.notes.push_back(std::move(note));
    }
    return true;
}

void summarize(checkResult& result) {
    // Both maps need an entry for every name in checkCriteria, since at() throws for one that is
    // missing.
    static const std::map<std::string, std::string> units = {
        {"pitch", "cents"},   {"level", "dB"},      {"step", "dB"},
        {"brightness", "dB"}, {"held", "dB"},       {"releaseTap", "s"},
        {"releaseHold", "s"}, {"loopClicks", "dB"}, {"stopsSounding", "s"}};
    const checkTolerances& t = result.tolerances;
    // The releases show their factor here, although their values are in seconds; the other entries
    // share the unit of their values.
    const std::map<std::string, double> tolerances = {{"pitch", t.pitchCents},
                                                      {"level", t.levelDb},
                                                      {"step", t.stepDb},
                                                      {"brightness", t.brightnessDb},
                                                      {"held", t.heldDb},
                                                      {"releaseTap", t.releaseFactor},
                                                      {"releaseHold", t.releaseFactor},
                                                      {"loopClicks", t.loopClickDb},
                                                      {"stopsSounding", 0.0}};
    // Started afresh, so calling it again after more notes were added does not count any twice.
    result.criteria.clear();
    for (const playedFormat& format : result.played)
        for (const std::string& criterion : checkCriteria) {
            // Made even when no note has a verdict on the criterion; it then stands at 0 of 0 with
            // no worst.
            criterionSummary summary;
            summary.criterion = criterion;
            summary.format = format.format;
            summary.unit = units.at(criterion);
            summary.tolerance = tolerances.at(criterion);
            for (const checkedNote& note : result.notes) {
                if (note.format != format.format)
                    continue;
                for (const checkedNote::verdict& v : note.verdicts) {
                    if (v.criterion != criterion)
                        continue;
                    ++summary.checked;
                    summary.passed += v.passed ? 1 : 0;
                    // Of equally bad verdicts the first in the order of the notes is kept, with
                    // its key.
                    if (!summary.worst || worseThan(v, *summary.worst)) {
                        summary.worst = v;
                        summary.worstKey = note.key;
                    }
                }
            }
            result.criteria.push_back(summary);
        }
}

bool checkResult::passed() const {
    // A criterion with nothing checked counts as passed, and so does an empty list, which is what
    // there is before summarize has run.
    return structure.empty() &&
           std::all_of(criteria.begin(), criteria.end(),
                       [](const criterionSummary& c) { return c.passed == c.checked; });
}

} // namespace kelvanorix
