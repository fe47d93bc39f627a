#include "outputs/sfzFile.h"

#include "platform/utf8Text.h"
#include "platform/version.h"

#include "analysis/releaseTime.h"
#include "platform/numberText.h"
#include "record/releaseProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvanorix {

namespace {

// A region's keys and velocities: "<region> lokey=.. hikey=.. pitch_keycenter=.. lovel=..".
std::string regionStart(const mappedRecording& r) {
    char line[512];
    std::string text = "<region>";
    if (r.keyRange) {
        std::snprintf(line, sizeof line, " lokey=%d hikey=%d", r.keys.lo, r.keys.hi);
        text += line;
    }
    std::snprintf(line, sizeof line, " pitch_keycenter=%d", r.rootKey);
    text += line;
    if (r.velocityRange) {
        std::snprintf(line, sizeof line, " lovel=%d hivel=%d", r.velocities.lo, r.velocities.hi);
        text += line;
    }
    return text;
}

// A region's volume in dB, where it has one.
std::string volumeText(double volume) {
    return volume > 0.0 ? " volume=" + numberText(volume, 4) : std::string();
}

// The measured velocity response as the player's own curve: a gain at each velocity measured,
// the loudest 1 (a curve goes no higher), and the region's volume raising it back where a
// velocity above the recording's played louder. The player draws straight lines between them.
std::string velocityCurveText(const std::vector<velocityPoint>& curve, double volume) {
    double loudest = 0.0;
    for (const velocityPoint& p : curve)
        loudest = std::max(loudest, p.decibels);
    std::string text = " amp_veltrack=100";
    for (const velocityPoint& p : curve)
        text += " amp_velcurve_" + std::to_string(p.velocity) + "=" +
                pointText(std::pow(10.0, (p.decibels - loudest) / 20.0), 6);
    return text + volumeText(loudest + volume);
}

// Its turn among the takes, and how the player's velocity plays it, louder by volume dB.
std::string takeAndVelocity(const mappedRecording& r, double volume = 0.0) {
    std::string text;
    if (r.seqLength > 1)
        text += " seq_length=" + std::to_string(r.seqLength) +
                " seq_position=" + std::to_string(r.seqPosition);
    if (!r.velocityCurve.empty())
        return text + velocityCurveText(r.velocityCurve, volume);
    return text + (r.tracksVelocity ? " amp_veltrack=100" : " amp_veltrack=0") + volumeText(volume);
}

std::string regionText(const mappedRecording& r, const std::string& sample) {
    char line[512];
    std::string text = regionStart(r);
    // The loop plays on after the key is let go, while the release envelope takes it down as the
    // plugin's release fell.
    if (r.loop) {
        std::snprintf(line, sizeof line, " loop_mode=loop_continuous loop_start=%ld loop_end=%ld",
                      static_cast<long>(r.loop->start), static_cast<long>(r.loop->end) - 1);
        text += line;
    } else {
        text += " loop_mode=no_loop";
    }
    text += takeAndVelocity(r);
    if (const double release = r.releaseFor(sfzReleaseDecibels); release > 0.0)
        text += " ampeg_release=" + numberText(release, 4);
    return text + "\nsample=" + sample + "\n";
}

// The region a key-up starts: the recording's release, played once. A release probe's sample
// falls by rt_decay for every second the key was held, which the player counts from the
// note-on: the volume gives back what it takes over the probe's own key-down, so a key let go
// then plays the sample as recorded.
std::string releaseRegionText(const mappedRecording& r, const std::string& sample) {
    const double heldBefore = static_cast<double>(releaseProbeMilliseconds) / 1000.0;
    std::string text = regionStart(r) + " trigger=release loop_mode=no_loop" +
                       takeAndVelocity(r, r.releaseDecay * heldBefore);
    if (r.releaseDecay > 0.0)
        text += " rt_decay=" + numberText(r.releaseDecay, 4);
    return text + "\nsample=" + sample + "\n";
}

} // namespace

std::string sfzText(const dumpPlan& plan, const std::vector<mappedRecording>& regions,
                    const std::string& samplesFolder, const libraryTexts& texts, int firstSwitch) {
    const bool switched = firstSwitch >= 0 && plan.programs.size() > 1;
    std::string text =
        std::string("// Written by ") + softwareName + ": one region per recording.\n";
    for (const auto& [label, value] : libraryLines(texts))
        text += "// " + label + ": " + cleanName(value, ' ') + "\n";
    if (switched)
        text += "\n<global> sw_lokey=" + std::to_string(firstSwitch) + " sw_hikey=" +
                std::to_string(firstSwitch + static_cast<int>(plan.programs.size()) - 1) +
                " sw_default=" + std::to_string(firstSwitch) + "\n";
    int group = -1;
    for (const mappedRecording& r : regions) {
        if (plan.programs.size() > 1 && r.programIndex != group) {
            group = r.programIndex;
            const plannedProgram& program = plan.programs[static_cast<std::size_t>(group)];
            text += "\n// Program " + std::to_string(program.number) + ": " + program.baseName +
                    "\n<group>" +
                    (switched ? " sw_last=" + std::to_string(firstSwitch + group) : "") + "\n";
        }
        text += "\n" + regionText(r, samplesFolder + "/" + plan.wavFileName(r.recording));
        if (r.releaseSample)
            text += releaseRegionText(r, samplesFolder + "/" + plan.releaseFileName(r.recording));
    }
    return text;
}

} // namespace kelvanorix
