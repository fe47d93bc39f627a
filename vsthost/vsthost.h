#pragma once

// VST 2.x hosting: the interface declarations, the host callback and the plugin machine.
#include "vsthost/hostCallback.h"
#include "vsthost/vstInterface.h"
#include "vsthost/vstMachine.h"
