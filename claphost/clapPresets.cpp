/*
 * Asks the providers of a CLAP preset-discovery factory what presets they have and gathers those
 * meant for one plugin. As a provider initialises, it calls back into an indexer that collects its
 * file types and locations. Each location, or each matching file under it, is then read through a
 * receiver into a fresh reading, and the presets that pass the plugin filter join the result. The
 * callbacks capture nothing and find their state through the data pointer in the indexer or
 * receiver, so that state must outlive the calls.
 */
#include "claphost/clapPresets.h"

#include "platform/diagnostics.h"
#include "platform/version.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kelvanorix {

namespace {

// What one provider declares as it starts.
struct declared {
    std::vector<std::string> extensions; // empty: every file
    // Set by a declared type with an empty extension; it outweighs any extensions declared beside
    // it.
    bool everyFile = false;
    struct location {
        std::uint32_t kind;
        std::optional<std::string> path;
    };
    std::vector<location> locations;
};

// The presets read from one location, each with the plugins it names.
struct reading {
    std::string fallbackName; // a file's own name, for a preset that gives none
    std::uint32_t kind = clap::presetLocationPlugin;
    std::optional<std::string> location;
    struct found {
        clapPreset preset;
        std::vector<std::string> plugins;
    };
    std::vector<found> presets;
};

const char* orEmpty(const char* text) {
    return text ? text : "";
}

declared& declaredOf(const clap::presetIndexer* indexer) {
    return *static_cast<declared*>(indexer->indexerData);
}

reading& readingOf(const clap::presetMetadataReceiver* receiver) {
    return *static_cast<reading*>(receiver->receiverData);
}

// The indexer points at into and copies nothing, so into must stay in place while the provider can
// call back.
clap::presetIndexer indexerFor(declared& into) {
    clap::presetIndexer indexer{};
    indexer.clapVersion = clap::hostVersion;
    indexer.name = "Kelvanorix";
    indexer.vendor = "Kelvanorix";
    indexer.url = "";
    indexer.version_ = programVersion;
    indexer.indexerData = &into;
    indexer.declareFiletype = [](const clap::presetIndexer* i, const clap::presetFiletype* type) {
        if (!type)
            return false;
        // The dot is added because path::extension() includes it: a declared "abc" is kept as
        // ".abc" and matches "x.abc".
        const std::string extension = orEmpty(type->fileExtension);
        if (extension.empty())
            declaredOf(i).everyFile = true;
        else
            declaredOf(i).extensions.push_back("." + extension);
        return true;
    };
    indexer.declareLocation = [](const clap::presetIndexer* i, const clap::presetLocation* at) {
        // A file location must have a path, since its path is dereferenced when its files are
        // listed.
        if (!at || (at->kind == clap::presetLocationFile && !at->location))
            return false;
        declaredOf(i).locations.push_back(
            {at->kind, at->location ? std::optional<std::string>(at->location) : std::nullopt});
        return true;
    };
    indexer.declareSoundpack = [](const clap::presetIndexer*, const clap::presetSoundpack*) {
        return true;
    };
    indexer.getExtension = [](const clap::presetIndexer*, const char*) -> const void* {
        return nullptr;
    };
    return indexer;
}

clap::presetMetadataReceiver receiverFor(reading& into) {
    clap::presetMetadataReceiver receiver{};
    receiver.receiverData = &into;
    // A reported error is only logged; whether the presets count depends on what getMetadata
    // returns.
    receiver.onError = [](const clap::presetMetadataReceiver*, std::int32_t, const char* message) {
        diagnostic("CLAP preset provider: %s\n", orEmpty(message));
    };
    receiver.beginPreset = [](const clap::presetMetadataReceiver* r, const char* name,
                              const char* key) {
        reading& read = readingOf(r);
        clapPreset preset;
        // A null or empty name takes the fallback, so a preset without a name in "Warm Pad.abc"
        // becomes "Warm Pad". For a preset inside the plugin the fallback is empty.
        preset.name = name && *name ? name : read.fallbackName;
        preset.kind = read.kind;
        preset.location = read.location;
        if (key)
            preset.loadKey = key;
        // The new preset becomes the last one, to which the following addPluginId calls attach:
        // begin A, id x, begin B, id y gives A with x and B with y.
        read.presets.push_back({preset, {}});
        return true;
    };
    receiver.addPluginId = [](const clap::presetMetadataReceiver* r,
                              const clap::universalPluginId* id) {
        reading& read = readingOf(r);
        // An id sent before the first preset has nothing to attach to and is dropped, as is an id
        // of another plugin format.
        if (!read.presets.empty() && id && id->id && std::strcmp(orEmpty(id->abi), "clap") == 0)
            read.presets.back().plugins.push_back(id->id);
    };
    // What these callbacks receive is not kept, but they are filled in so that the provider has a
    // function to call.
    receiver.setSoundpackId = [](const clap::presetMetadataReceiver*, const char*) {};
    receiver.setFlags = [](const clap::presetMetadataReceiver*, std::uint32_t) {};
    receiver.addCreator = [](const clap::presetMetadataReceiver*, const char*) {};
    receiver.setDescription = [](const clap::presetMetadataReceiver*, const char*) {};
    receiver.setTimestamps = [](const clap::presetMetadataReceiver*, std::uint64_t, std::uint64_t) {
    };
    receiver.addFeature = [](const clap::presetMetadataReceiver*, const char*) {};
    receiver.addExtraInfo = [](const clap::presetMetadataReceiver*, const char*, const char*) {};
    return receiver;
}

// The files of folder the provider reads, sorted by their paths.
std::vector<std::string> presetFiles(const std::string& folder, const declared& types) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    // A location can be a single file, which is returned whatever its extension.
    if (fs::is_regular_file(folder, error))
        return {folder};
    // The error is tested after increment has set it anew, so a failed check of one entry skips
    // that entry alone, while a failed step ends the walk and keeps the files found so far. A
    // folder that cannot be opened gives an empty list.
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, error),
         end;
         !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        const std::string extension = it->path().extension().string();
        if (types.everyFile || types.extensions.empty() ||
            std::find(types.extensions.begin(), types.extensions.end(), extension) !=
                types.extensions.end())
            files.push_back(it->path().string());
    }
    // Directory iteration has no fixed order; sorting keeps the preset order the same from run to
    // run.
    std::sort(files.begin(), files.end());
    return files;
}

void readLocation(const clap::presetProvider& provider, reading& read,
                  std::vector<clapPreset>& presets, const std::string& pluginId) {
    const clap::presetMetadataReceiver receiver = receiverFor(read);
    // On failure, presets already received are dropped too, because they are copied out only
    // below.
    if (!provider.getMetadata(&provider, read.kind,
                              read.location ? read.location->c_str() : nullptr, &receiver))
        return;
    // A preset that names no plugin suits any. For the plugin "b", presets naming nothing or "a"
    // and "b" pass, and one naming only "a" does not.
    for (const reading::found& f : read.presets)
        if (f.plugins.empty() ||
            std::find(f.plugins.begin(), f.plugins.end(), pluginId) != f.plugins.end())
            presets.push_back(f.preset);
}

} // namespace

std::vector<clapPreset> discoverClapPresets(const clap::presetDiscoveryFactory& factory,
                                            const std::string& pluginId) {
    std::vector<clapPreset> presets;
    const std::uint32_t count = factory.count ? factory.count(&factory) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap::presetProviderDescriptor* const described = factory.getDescriptor(&factory, i);
        if (!described || !described->id)
            continue;
        // Declared ahead of the provider and alive until after its destroy, because the provider
        // is given pointers to the indexer and, through it, to these declarations.
        declared declarations;
        const clap::presetIndexer indexer = indexerFor(declarations);
        const clap::presetProvider* const provider =
            factory.create(&factory, &indexer, described->id);
        if (!provider)
            continue;
        // The locations are filled in by callbacks during init, so they can be read only after it.
        if (provider->init(provider))
            for (const declared::location& at : declarations.locations) {
                if (at.kind == clap::presetLocationPlugin) {
                    // The defaults already describe a preset inside the plugin: its kind, and no
                    // location, which reaches getMetadata as null.
                    reading read;
                    readLocation(*provider, read, presets, pluginId);
                    continue;
                }
                for (const std::string& file : presetFiles(*at.path, declarations)) {
                    // Each file needs its own reading: readLocation copies out everything in it,
                    // so a reused one would add the earlier files' presets again.
                    reading read;
                    read.kind = clap::presetLocationFile;
                    read.location = file;
                    read.fallbackName = std::filesystem::path(file).stem().string();
                    readLocation(*provider, read, presets, pluginId);
                }
            }
        // Reached after a failed init as well, so a provider that was created is still destroyed.
        provider->destroy(provider);
    }
    return presets;
}

} // namespace kelvanorix
