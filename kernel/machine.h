#pragma once

// The machine kernel: blocks of audio, the machine base class, the sample routines and the
// slot host.
#include "kernel/machineBody.h"
#include "kernel/machineHost.h"
#include "kernel/machineSignal.h"
#include "kernel/sampleRoutines.h"
#include "kernel/splitPath.h"
