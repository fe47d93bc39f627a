/*
 * Turns a dump's formats into outputs: a bank is added as soon as its format is met, while the
 * other formats are first grouped by folder and become one WAV output per group afterwards. Banks
 * therefore precede WAV outputs in the result, whatever the order of the formats.
 */
#include "outputs/outputSinks.h"

#include "outputs/soundFontOutput.h"
#include "outputs/wavOutput.h"

#include <algorithm>

namespace kelvanorix {

std::vector<std::unique_ptr<outputSink>> outputsOf(const dumpSettings& settings,
                                                   const dumpPlan& plan, dumpObserver& observer,
                                                   wavWriter& writer) {
    // The formats of each folder of WAV files, in the order they come.
    std::vector<std::vector<outputFormat>> folders;
    std::vector<std::unique_ptr<outputSink>> outputs;
    for (const outputFormat format : formatsOf(settings)) {
        const dumpSettings own = withFormat(settings, format);
        if (!factsOf(format).recordingFiles) {
            outputs.push_back(std::make_unique<soundFontOutput>(own, plan, observer));
            continue;
        }
        // Comparing with a group's first format is enough, since a group only takes formats with
        // that same folder.
        const auto shared = std::ranges::find_if(folders, [&](const auto& formats) {
            return recordingFolder(withFormat(settings, formats.front())) == recordingFolder(own);
        });
        if (shared == folders.end())
            folders.push_back({format});
        else
            shared->push_back(format);
    }
    for (const std::vector<outputFormat>& formats : folders) {
        dumpSettings own = withFormat(settings, formats.front());
        // The first group is told by its address, so formats must stay a reference into folders: a
        // copy would never match, and no output would get writer.
        if (&formats != &folders.front())
            own.previewBank.clear(); // one instrument to play is enough
        std::vector<outputFormat> instruments;
        for (const outputFormat format : formats)
            if (*factsOf(format).extension)
                instruments.push_back(format);
        outputs.push_back(
            std::make_unique<wavOutput>(own, plan, observer, std::move(instruments),
                                        &formats == &folders.front() ? &writer : nullptr));
    }
    return outputs;
}

} // namespace kelvanorix
