// The sound of a VST3 plugin: its component's state and its controller's, carried as the
// plugin's own data, with the class ID its preset files name it by.
#include "vst3host/vst3Machine.h"

namespace kelvanorix {

using namespace vst3;

bool vst3Machine::readSound(bool bank, soundState& sound) {
    soundError.clear();
    if (!component || bank)
        return false;
    flushParameters(); // the component's state holds the values set since the last block
    memoryStream componentState;
    memoryStream controllerState;
    const bool given = component->getState(&componentState) == kResultOk;
    if (given && controller && controller->getState(&controllerState) != kResultOk)
        controllerState.bytes.clear();
    // Both travel in one preset file, which holds no more than the largest sound.
    if (componentState.overflowed || controllerState.overflowed ||
        componentState.bytes.size() + controllerState.bytes.size() > largestSoundBytes) {
        soundError = soundTooLargeText();
        return false;
    }
    if (!given) {
        soundError = "the plugin failed to give its state";
        return false;
    }
    sound = soundState{};
    sound.opaque = true;
    sound.pluginId = uniqueId;
    sound.classId = chosenId;
    sound.parameterCount = nParams;
    sound.chunk = std::move(componentState.bytes);
    sound.controllerChunk = std::move(controllerState.bytes);
    sound.programs = {{programNames[static_cast<std::size_t>(currentProgram)].data(), {}}};
    return true;
}

std::string vst3Machine::applySound(const soundState& sound) {
    if (!component)
        return "No plugin is loaded.";
    if (!sound.opaque || sound.bank || sound.classId.empty())
        return "The sound is not a VST3 plugin's.";
    if (sound.classId != chosenId)
        return "The sound is another plugin's (class " + sound.classId + ").";
    memoryStream componentState(sound.chunk);
    if (component->setState(&componentState) != kResultOk)
        return "The plugin did not take the sound.";
    inChanges.clear(); // the state replaces the values waiting for the next block (a program's)
    if (controller) {
        memoryStream again(sound.chunk);
        controller->setComponentState(&again);
        if (!sound.controllerChunk.empty()) {
            memoryStream controllerState(sound.controllerChunk);
            controller->setState(&controllerState);
        }
    }
    return {};
}

} // namespace kelvanorix
