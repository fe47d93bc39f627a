#include "dump/dumpContext.h"

#include "kernel/machineHost.h"

namespace kelvanorix {

dumpContext::dumpContext(const dumpSettings& settings, machineHost& host, machineBody& machine,
                         dumpObserver& observer)
    : settings(settings), observer(observer), host(host), renderer(machine, settings, observer) {}

noteOutcome dumpContext::record(int note, frameSink& sink, const dumpProgress& place) {
    current = note;
    const noteOutcome outcome = renderer.render(note, sink, place);
    if (outcome == noteOutcome::cutAtMaximum)
        cut.push_back(note);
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
