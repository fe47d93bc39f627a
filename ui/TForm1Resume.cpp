// The window's questions around the files of a dump: replacing them, and going on from the
// recordings a stopped dump finished.

#include "dump/finishedRecordings.h"
#include "dump/soundKeeper.h"
#include "dump/writerRecord.h"
#include "kernel/machineHost.h"
#include "ui/TForm1.h"
#include "ui/dumpQuestions.h"

#include <filesystem>

namespace kelvanorix {

namespace {

// What a dump of settings finished before it was stopped, as the engine notes it.
finishedRecordings recordOf(const dumpSettings& settings, const dumpPlan& plan,
                            const machineBody& machine) {
    return finishedRecordings(settings, plan, writerText(machine, settings));
}

} // namespace

bool TForm1::mayReplace(dumpSettings& settings) {
    const dumpPlan plan = planOf(settings);
    const machineBody& machine = *host->machineAt(machineHost::masterSlot);
    const std::string folder = settings.outDirectory;
    settings.resume = resumption::none;
    if (const std::size_t made = recordOf(settings, plan, machine).count();
        made > 0 && confirmResume(resumeQuestion(made, plan.recordings.size(), folder)))
        settings.resume = resumption::recordRest;
    std::vector<std::string> existing;
    std::error_code error;
    for (const std::string& file : filesOfDump(settings, plan))
        if (std::filesystem::exists(file, error))
            existing.push_back(file);
    const std::vector<writerRecord::otherFile> others = writerRecord(folder).othersAmong(
        existing, dumpWriter(writerText(machine, settings), settings, plan));
    // Going on from its own recordings replaces none of them: only another dump's files ask.
    if (existing.empty() || (settings.resume == resumption::recordRest && others.empty()))
        return true;
    return confirmReplace(replaceQuestion(existing, others, folder));
}

void TForm1::offerToFinish(const dumpSettings& settings) {
    const machineBody* const machine = host->machineAt(machineHost::masterSlot);
    if (!machine || settings.outBaseName.empty())
        return;
    const dumpPlan plan = planOf(settings);
    const std::size_t made = recordOf(settings, plan, *machine).count();
    if (made == 0 || !confirmResume(finishQuestion(made, plan.recordings.size())))
        return;
    dumpSettings fromMade = settings;
    fromMade.resume = resumption::writeMade;
    fromMade.previewBank.clear(); // runDump makes its own
    runDump(fromMade);
}

} // namespace kelvanorix
