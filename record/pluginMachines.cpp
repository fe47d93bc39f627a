#include "record/pluginMachines.h"

#include "vsthost/vstMachine.h"

namespace kelvanorix {

machineFactory pluginMachines() {
    return vstMachine::factory();
}

} // namespace kelvanorix
