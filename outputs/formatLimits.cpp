#include "outputs/formatLimits.h"

#include "outputs/xpmFile.h"
#include "record/dumpPlan.h"

namespace kelvanorix {

std::string formatRefusal(const dumpSettings& settings, outputFormat format) {
    const dumpSettings own = withFormat(settings, format);
    if (format == outputFormat::mpcKeygroup)
        return mpcLimitProblem(notesOf(own).size(), own.layers().size());
    if (format == outputFormat::multisample && own.multisampleFolder && instrumentPerProgram(own))
        return "A multisample folder holds one program: without --multisample-folder each "
               "program is an archive of its own.";
    return {};
}

std::string refusalOf(const dumpSettings& settings) {
    for (const outputFormat format : formatsOf(settings))
        if (std::string problem = formatRefusal(settings, format); !problem.empty())
            return problem;
    return {};
}

} // namespace kelvanorix
