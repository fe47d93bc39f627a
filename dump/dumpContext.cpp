#include "dump/dumpContext.h"

#include "kernel/machineHost.h"
#include "vsthost/vstMachine.h"

namespace kelvanorix {

dumpContext::dumpContext(const dumpSettings& settings, const dumpPlan& plan, machineHost& host,
                         machineBody& machine, dumpObserver& observer)
    : settings(settings), plan(plan), observer(observer), host(host), machine(machine),
      renderer(machine, settings, observer) {}

noteOutcome dumpContext::record(std::size_t index, frameSink& sink) {
    const plannedRecording& r = plan.recordings[index];
    if (r.programIndex != programIndex) {
        const int number = plan.programs[static_cast<std::size_t>(r.programIndex)].number;
        if (number >= 0)
            machine.command(vstMachine::commandSetProgram, number);
        if (programIndex >= 0)
            flush();
        programIndex = r.programIndex;
    }
    current = plan.describe(r);
    dumpProgress place;
    place.index = static_cast<int>(index);
    place.count = static_cast<int>(plan.recordings.size());
    place.note = r.note;
    place.label = current;
    const noteOutcome outcome = renderer.render(r.note, r.velocity, sink, place);
    if (outcome == noteOutcome::cutAtMaximum)
        cut.push_back(current);
    return outcome;
}

void dumpContext::flush() {
    host.runMachine(machineHost::masterSlot, flushBlocks);
}

dumpResult dumpContext::cannot(const char* verb, const std::string& path,
                               const std::string& reason) {
    observer.message("Cannot " + std::string(verb) + " the file \"" + path + "\": " + reason + ".");
    return dumpResult::failed;
}

} // namespace kelvanorix
