#pragma once

#include <string>

namespace kelvanorix {

// A shared library opened by path (dlopen on POSIX, LoadLibrary on Windows), closed when the
// object is destroyed or another library is opened.
class dynamicLibrary {
public:
    dynamicLibrary() = default;
    ~dynamicLibrary();
    dynamicLibrary(const dynamicLibrary&) = delete;
    dynamicLibrary& operator=(const dynamicLibrary&) = delete;

    bool open(const std::string& path);
    void close();
    bool isOpen() const { return handle != nullptr; }

    // The address of an exported symbol, or nullptr.
    void* symbol(const char* name) const;

    // The system's own handle of the library (a plugin's module entry may ask for it).
    void* nativeHandle() const { return handle; }

    // Why the last open failed, as the platform put it.
    const std::string& lastError() const { return error; }

private:
    void* handle = nullptr;
    std::string error;
};

} // namespace kelvanorix
