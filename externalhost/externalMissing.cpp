// A build without libjack (a Windows build from Linux): it plays no external instrument.
#include "externalhost/externalMachine.h"
#include "externalhost/jackPorts.h"

namespace kelvanorix {

namespace {

class missingMachine : public machineBody {
public:
    bool load(const char*) override {
        loadError = "This build of Kelvanorix plays no external instruments (it has no JACK).";
        return false;
    }
};

} // namespace

machineFactory externalMachine::factory() {
    return {[] { return std::make_unique<missingMachine>(); }, [](const char*) { return 0; }};
}

std::optional<jackPorts> listJackPorts(std::string& why) {
    why = "this build of Kelvanorix has no JACK";
    return std::nullopt;
}

} // namespace kelvanorix
