// A build without libjack (a Windows build from Linux): it plays no external instrument.
#include "externalhost/externalMachine.h"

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

bool externalSetup::read(const std::string& text, externalSetup& setup, std::string& why) {
    setup = externalSetup{};
    setup.midiOut = text;
    why.clear();
    return true;
}

std::string externalSetup::text() const {
    return midiOut;
}

} // namespace kelvanorix
