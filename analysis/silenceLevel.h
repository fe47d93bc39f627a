#pragma once

namespace kelvanorix {

// What note-end detection hears as silence: a block is silent when no sample of it passes the
// end threshold, in dBFS or, relative, that far below the note's peak so far. One rule for where
// a recording ends and for when a decaying note held on has died away.
class silenceLevel {
public:
    silenceLevel(double thresholdDecibels, bool relative);

    // Whether a block whose largest magnitude is blockPeak is silent, in a note whose largest
    // magnitude so far is notePeak.
    bool silent(float blockPeak, float notePeak) const {
        return blockPeak <= (relative ? threshold * notePeak : threshold);
    }

private:
    float threshold; // a level, or a fraction of the peak when relative
    bool relative;
};

} // namespace kelvanorix
