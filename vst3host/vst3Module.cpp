/*
 * Finds the library inside a VST3 bundle, opens it and lists the audio classes its factory offers.
 * vst3Module::open goes through one shared set of modules and runs start for a module that has to
 * be made. start looks up the library's entry points, enters the module, takes the factory and
 * describes its classes. The destructor undoes this, leaving the module only if it was entered.
 * The two class ID functions convert between 16 bytes and 32 hexadecimal digits.
 */
#include "vst3host/vst3Module.h"

#include "kernel/sharedModules.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kelvanorix {

using namespace vst3;

namespace {

#ifdef _WIN32
constexpr const char* systemFolder = "x86_64-win";
constexpr const char* librarySuffix = ".vst3";
#else
constexpr const char* systemFolder = "x86_64-linux";
constexpr const char* librarySuffix = ".so";
#endif

sharedModules<vst3Module>& openModules() {
    // Made on first use, so it does not depend on the order in which other static objects are
    // built.
    static sharedModules<vst3Module> modules;
    return modules;
}

using getFactory = IPluginFactory* (*)();
using moduleEntry = bool (*)(void*);
using moduleExit = bool (*)();
using dllEntry = bool (*)();

// The library of the bundle at path in its folder for system, or path itself when it is a file.
std::string libraryIn(const std::string& path, const char* system, const char* suffix) {
    namespace fs = std::filesystem;
    // The calls taking an error code report a missing folder through it instead of throwing, and
    // the search then ends with an empty string.
    std::error_code error;
    if (fs::is_regular_file(path, error))
        return path;
    const fs::path bundle(path);
    const fs::path folder = bundle / "Contents" / system;
    // The usual name is the bundle's own: Foo.vst3 holds Foo.so on Linux and Foo.vst3 on Windows.
    const fs::path named = folder / (bundle.stem().string() + suffix);
    if (fs::is_regular_file(named, error))
        return named.string();
    // A bundle renamed since it was built: its one library, whatever its name.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == suffix && it->is_regular_file(error))
            return it->path().string();
    return {};
}

} // namespace

std::string vst3Library(const std::string& path) {
    return libraryIn(path, systemFolder, librarySuffix);
}

// Prefers the 64-bit library and falls back to the 32-bit one. A path that is itself a file is
// returned by the first search.
std::string windowsVst3Library(const std::string& path) {
    const std::string found = libraryIn(path, "x86_64-win", ".vst3");
    return found.empty() ? libraryIn(path, "x86-win", ".vst3") : found;
}

std::string classIdText(const char* bytes) {
    const uid id = wordsOf(bytes);
    // Four words of eight digits and the terminator. Zeros are padded, so a word 0x1A prints as
    // 0000001A.
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", id.words[0], id.words[1], id.words[2],
                  id.words[3]);
    return text;
}

bool classIdBytes(const std::string& text, TUID& bytes) {
    // Checked in full first, so stoul below cannot throw. On failure bytes is left as it was.
    if (text.size() != 32 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    uid id{};
    // The words start at digits 0, 8, 16 and 24.
    for (int i = 0; i < 4; ++i)
        id.words[i] = static_cast<uint32>(std::stoul(text.substr(8 * i, 8), nullptr, 16));
    bytes = bytesOf(id);
    return true;
}

std::shared_ptr<vst3Module> vst3Module::open(const std::string& path, std::string& why) {
    return openModules().open(path, why, [&path](std::string& whyNot) {
        std::shared_ptr<vst3Module> made(new vst3Module);
        // When start fails, made is dropped and its destructor cleans up as far as start had got.
        return made->start(path, whyNot) ? made : nullptr;
    });
}

// The module must be entered before its factory is asked for.
bool vst3Module::start(const std::string& path, std::string& why) {
    const std::string file = vst3Library(path);
    if (file.empty()) {
        why = std::string("the bundle holds no library for this system (Contents/") + systemFolder +
              ")";
        return false;
    }
    if (!library.open(file)) {
        why = library.lastError();
        return false;
    }
    const auto factoryOf = reinterpret_cast<getFactory>(library.symbol("GetPluginFactory"));
    if (!factoryOf) {
        why = "not a VST3 plugin (no GetPluginFactory)";
        return false;
    }
#ifdef _WIN32
    if (const auto enter = reinterpret_cast<dllEntry>(library.symbol("InitDll"))) {
        if (!enter()) {
            why = "the plugin's module entry (InitDll) failed";
            return false;
        }
        entered = true;
    }
#else
    if (const auto enter = reinterpret_cast<moduleEntry>(library.symbol("ModuleEntry"))) {
        if (!enter(library.nativeHandle())) {
            why = "the plugin's module entry (ModuleEntry) failed";
            return false;
        }
        // Set only after a successful entry, so the destructor's ModuleExit pairs with it, even if
        // the factory then turns out to be missing.
        entered = true;
    }
#endif
    pluginFactory = comPtr<IPluginFactory>(factoryOf());
    if (!pluginFactory) {
        why = "the plugin's GetPluginFactory gave no factory";
        return false;
    }
    const comPtr<IPluginFactory2> second = queryOf<IPluginFactory2>(pluginFactory.get());
    const int32 count = pluginFactory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        PClassInfo info{};
        if (pluginFactory->getClassInfo(i, &info) != kResultOk)
            continue;
        // The plugin filled these fixed arrays; ending them here keeps the string functions from
        // reading past them.
        info.category[sizeof info.category - 1] = '\0';
        info.name[sizeof info.name - 1] = '\0';
        if (std::strcmp(info.category, kVstAudioEffectClass) != 0)
            continue;
        bool instrument = false;
        // Only IPluginFactory2 tells subcategories: "Instrument|Synth" makes an instrument,
        // "Fx|Delay" does not. Without it the class is listed as no instrument.
        if (PClassInfo2 more{}; second && second->getClassInfo2(i, &more) == kResultOk) {
            more.subCategories[sizeof more.subCategories - 1] = '\0';
            instrument = std::strstr(more.subCategories, "Instrument") != nullptr;
        }
        described.push_back({classIdText(info.cid), info.name, instrument});
    }
    return true;
}

vst3Module::~vst3Module() {
    // Released before the module is left, because releasing it runs code in the library, which is
    // still open during this body.
    pluginFactory.reset();
#ifdef _WIN32
    if (entered)
        if (const auto leave = reinterpret_cast<dllEntry>(library.symbol("ExitDll")))
            leave();
#else
    if (entered)
        if (const auto leave = reinterpret_cast<moduleExit>(library.symbol("ModuleExit")))
            leave();
#endif
}

} // namespace kelvanorix
