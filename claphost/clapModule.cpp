/*
 * Loads a CLAP library, checks and initialises its entry, and lists its plugins once as it starts.
 * Opening goes through one shared registry, which is handed a function that makes and starts a new
 * module; a module that fails a step is dropped there, with the reason left in why. The later
 * lookups use the entry and factory that start stored, so they are valid only on a module that
 * started.
 */
#include "claphost/clapModule.h"

#include "kernel/sharedModules.h"

#include <cstring>

namespace kelvanorix {

namespace {

sharedModules<clapModule>& openModules() {
    static sharedModules<clapModule> modules;
    return modules;
}

const char* orEmpty(const char* text) {
    return text ? text : "";
}

} // namespace

bool clapDescribesInstrument(const clap::pluginDescriptor& descriptor) {
    // The feature list ends with a null pointer; a null list counts as having no features.
    for (const char* const* feature = descriptor.features; feature && *feature; ++feature)
        if (std::strcmp(*feature, clap::featureInstrument) == 0)
            return true;
    return false;
}

std::shared_ptr<clapModule> clapModule::open(const std::string& path, std::string& why) {
    return openModules().open(path, why, [&path](std::string& whyNot) {
        std::shared_ptr<clapModule> made(new clapModule);
        // When start fails, made is the only owner, so the destructor runs here and undoes just
        // what start had reached.
        return made->start(path, whyNot) ? made : nullptr;
    });
}

bool clapModule::start(const std::string& path, std::string& why) {
    if (!library.open(path)) {
        why = library.lastError();
        return false;
    }
    entry = static_cast<const clap::pluginEntry*>(library.symbol("clap_entry"));
    if (!entry) {
        why = "not a CLAP plugin (no clap_entry)";
        return false;
    }
    // Any major version from 1 up passes, so 0.9 is refused and 1.0 is taken.
    if (entry->clapVersion.major < 1 || !entry->init || !entry->getFactory) {
        why = "the plugin is of a CLAP version this host does not know (" +
              std::to_string(entry->clapVersion.major) + "." +
              std::to_string(entry->clapVersion.minor) + ")";
        return false;
    }
    if (!entry->init(path.c_str())) {
        why = "the plugin's entry would not initialise";
        return false;
    }
    // Set before the factory is checked, so that a module refused below still has its entry
    // deinitialised.
    initialised = true;
    pluginFactory =
        static_cast<const clap::pluginFactory*>(entry->getFactory(clap::pluginFactoryId));
    if (!pluginFactory || !pluginFactory->getPluginCount || !pluginFactory->getPluginDescriptor ||
        !pluginFactory->createPlugin) {
        why = "the plugin offers no plugin factory";
        return false;
    }
    // Descriptors that are null or lack an id are skipped, so positions in described can differ
    // from the factory's: of three with the second null, described[1] is the factory's index 2.
    const std::uint32_t count = pluginFactory->getPluginCount(pluginFactory);
    for (std::uint32_t i = 0; i < count; ++i)
        if (const clap::pluginDescriptor* const d =
                pluginFactory->getPluginDescriptor(pluginFactory, i);
            d && d->id)
            described.push_back({d->id, orEmpty(d->name), clapDescribesInstrument(*d)});
    return true;
}

// This body runs before the members are destroyed, so library is still there while deinit runs.
clapModule::~clapModule() {
    if (initialised && entry->deinit)
        entry->deinit();
}

// The first id the entry answers wins, the compat id being asked only after the other.
const clap::presetDiscoveryFactory* clapModule::presetFactory() const {
    for (const char* const id :
         {clap::presetDiscoveryFactoryId, clap::presetDiscoveryFactoryIdCompat})
        if (const void* const found = entry->getFactory(id))
            return static_cast<const clap::presetDiscoveryFactory*>(found);
    return nullptr;
}

// The descriptor is the library's own memory, so it must not be used after the module is gone.
const clap::pluginDescriptor* clapModule::descriptor(const std::string& id) const {
    const std::uint32_t count = pluginFactory->getPluginCount(pluginFactory);
    for (std::uint32_t i = 0; i < count; ++i)
        if (const clap::pluginDescriptor* const d =
                pluginFactory->getPluginDescriptor(pluginFactory, i);
            d && d->id && id == d->id)
            return d;
    return nullptr;
}

} // namespace kelvanorix
