// The sound of an LV2 plugin: its state (the state extension's properties and the control
// inputs' values) as Turtle text, carried as the plugin's own data.
#include "lv2host/lv2Machine.h"

#include <lv2/state/state.h>

#include <cstdlib>

namespace kelvanorix {

namespace {

// The subject the state's text names; any URI does, as the text is read back as a whole.
constexpr const char* soundUri = "urn:kelvanorix:sound";

} // namespace

bool lv2Machine::readSound(bool bank, soundState& sound) {
    soundError.clear();
    // Its programs are its presets, which the bundle keeps: there is no bank to give.
    if (!instance || bank)
        return false;
    LilvState* const state = lilv_state_new_from_instance(
        plugin, instance.get(), world.mapFeature(), nullptr, nullptr, nullptr, nullptr, portValue,
        this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features->list());
    if (!state) {
        soundError = "the plugin failed to give its state";
        return false;
    }
    char* const text = lilv_state_to_string(world.world(), world.mapFeature(), world.unmapFeature(),
                                            state, soundUri, nullptr);
    lilv_state_free(state);
    if (!text) {
        soundError = "its state could not be put as text";
        return false;
    }
    const std::string turtle = text;
    std::free(text);
    if (turtle.size() > largestSoundBytes) {
        soundError = soundTooLargeText();
        return false;
    }
    sound = soundState{};
    sound.opaque = true;
    sound.parameterCount = nParams;
    sound.chunk.assign(turtle.begin(), turtle.end());
    sound.programs = {{programNames[static_cast<std::size_t>(currentProgram)].data(), {}}};
    return true;
}

std::string lv2Machine::applySound(const soundState& sound) {
    if (!instance)
        return "No plugin is loaded.";
    if (!sound.opaque || sound.bank)
        return "The sound is not an LV2 plugin's.";
    const std::string turtle(sound.chunk.begin(), sound.chunk.end());
    LilvState* const state =
        lilv_state_new_from_string(world.world(), world.mapFeature(), turtle.c_str());
    if (!state)
        return "The sound is not an LV2 plugin's state.";
    const lv2Node uri(lilv_node_duplicate(lilv_state_get_plugin_uri(state)));
    if (!lilv_node_equals(uri.get(), lilv_plugin_get_uri(plugin))) {
        lilv_state_free(state);
        return "The sound is another plugin's.";
    }
    lilv_state_restore(state, instance.get(), setPortValue, this, 0, features->list());
    lilv_state_free(state);
    return {};
}

} // namespace kelvanorix
