#pragma once

#include "kernel/modulePlugins.h"
#include "platform/dynamicLibrary.h"
#include "vst3host/vst3Interface.h"
#include "vst3host/vst3Objects.h"

#include <memory>
#include <string>
#include <vector>

namespace kelvanorix {

// A VST3 module: its library opened (from the bundle's folder for this system, or the library
// itself), its module entry called and its factory taken, once in a process however many of its
// plugins are made; the last machine of it to go ends the module and closes the library.
class vst3Module {
public:
    // The module of the bundle or library at path, opened now or shared; null, with why for the
    // user, when it holds no library for this system, does not open, exports no
    // GetPluginFactory, or its entry fails.
    static std::shared_ptr<vst3Module> open(const std::string& path, std::string& why);

    ~vst3Module();
    vst3Module(const vst3Module&) = delete;
    vst3Module& operator=(const vst3Module&) = delete;

    vst3::IPluginFactory* factory() const { return pluginFactory.get(); }
    // Its audio classes, in the factory's order, each named by its class ID (32 hexadecimal
    // digits, as preset files write it).
    const std::vector<modulePlugin>& plugins() const { return described; }

private:
    vst3Module() = default;
    bool start(const std::string& path, std::string& why);

    dynamicLibrary library;
    bool entered = false;
    comPtr<vst3::IPluginFactory> pluginFactory;
    std::vector<modulePlugin> described;
};

// The library of a bundle for this system ("NAME.vst3/Contents/x86_64-linux/NAME.so"), or path
// itself when it is a file; empty when the bundle holds none.
std::string vst3Library(const std::string& path);

// The Windows library of a bundle ("Contents/x86_64-win/NAME.vst3", else one for 32-bit x86,
// whose kind refuses it), or path itself when it is a file; empty when there is none.
std::string windowsVst3Library(const std::string& path);

// An ID as the text preset files and --id write: its four words in hexadecimal.
std::string classIdText(const char* bytes);
// The bytes of a class ID from that text; false when it is not 32 hexadecimal digits.
bool classIdBytes(const std::string& text, vst3::TUID& bytes);

} // namespace kelvanorix
