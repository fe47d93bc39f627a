#pragma once

#include "claphost/clapInterface.h"
#include "kernel/modulePlugins.h"
#include "platform/dynamicLibrary.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

// A CLAP library opened and its entry initialised, once in a process however many of its
// plugins are made: the machines of one file share it, and the last to go deinitialises the
// entry and closes the library.
class clapModule {
public:
    // The module of the .clap file at path, opened now or shared; null, with why for the user,
    // when the file does not open, exports no clap_entry, is of another major version, will not
    // initialise or has no plugin factory.
    static std::shared_ptr<clapModule> open(const std::string& path, std::string& why);

    ~clapModule();
    clapModule(const clapModule&) = delete;
    clapModule& operator=(const clapModule&) = delete;

    const clap::pluginFactory& factory() const { return *pluginFactory; }
    // Its preset-discovery factory; null when it has none.
    const clap::presetDiscoveryFactory* presetFactory() const;
    // Its plugins, in the factory's order.
    const std::vector<modulePlugin>& plugins() const { return described; }
    // The descriptor of the plugin of id; null when the factory has none.
    const clap::pluginDescriptor* descriptor(const std::string& id) const;

private:
    clapModule() = default;
    bool start(const std::string& path, std::string& why);

    dynamicLibrary library;
    const clap::pluginEntry* entry = nullptr;
    bool initialised = false;
    const clap::pluginFactory* pluginFactory = nullptr;
    std::vector<modulePlugin> described;
};

// Whether a plugin's descriptor says it is an instrument.
bool clapDescribesInstrument(const clap::pluginDescriptor& descriptor);

} // namespace kelvanorix
