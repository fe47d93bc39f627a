#pragma once

#include "kernel/machineBody.h"
#include "kernel/machineFactory.h"
#include "workers/pluginDescription.h"

#include <string>
#include <vector>

namespace kelvanorix {

// Stands in a front end's host for a plugin that workers load: every plugin a dump records in
// workers, so that no plugin code runs in the front end (a plugin that crashes while it loads
// one time in three would take the front end with it), and a Windows plugin on another
// system, which the Windows worker loads under Wine. It knows what the worker told of
// the plugin (name, kind, the number of parameters, the program names) and which program the
// front end selected, and computes nothing: a dump of it records in workers only.
class standInMachine : public machineBody {
public:
    explicit standInMachine(const pluginDescription& description);

    // Takes the path, as a loaded plugin does; every path "loads".
    bool load(const char* path) override;
    // A parameter's value and text (at most 63 characters) as the worker found them after
    // loading.
    float getParameter(int index) override;
    bool getParameterDisplay(int index, char* text) override;
    // Selecting a program is remembered; every other command is the plugin's, in the workers.
    bool setProgram(int program) override;
    // Every rate is taken: the workers tell the plugin the dump's rate (set rate), and a plugin
    // that will not run at it fails the dump from there, with its reason.
    bool setSampleRate(int rate) override;

    // A factory whose machines stand in for the plugin described, and whose probe answers the
    // plugin's kind.
    static machineFactory factory(const pluginDescription& description);

private:
    pluginDescription description;
};

} // namespace kelvanorix
