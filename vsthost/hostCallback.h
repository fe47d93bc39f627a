#pragma once

#include "vsthost/vstInterface.h"

namespace kelvanorix {

// The one callback every loaded plugin receives. Only an editor's size request looks at effect,
// for the machine the host's field of it names; the rest also serves a plugin still inside its
// entry function.
vst::VstIntPtr hostCallback(vst::AEffect* effect, vst::VstInt32 opcode, vst::VstInt32 index,
                            vst::VstIntPtr value, void* ptr, float opt);

// The time record handed out on every time request; it lives as long as the process.
extern vst::VstTimeInfo hostTimeInfo;
// The sample rate the time record gives: the rate the plugins were last told.
extern double hostSampleRate;

} // namespace kelvanorix
