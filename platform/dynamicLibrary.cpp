#include "platform/dynamicLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kelvanorix {

dynamicLibrary::~dynamicLibrary() {
    close();
}

#ifdef _WIN32

bool dynamicLibrary::open(const std::string& path) {
    close();
    handle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    error =
        handle ? std::string() : "LoadLibrary failed with error " + std::to_string(GetLastError());
    return handle != nullptr;
}

void dynamicLibrary::close() {
    if (handle)
        FreeLibrary(reinterpret_cast<HMODULE>(handle));
    handle = nullptr;
}

void* dynamicLibrary::symbol(const char* name) const {
    if (!handle)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}

#else

bool dynamicLibrary::open(const std::string& path) {
    close();
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const char* const reason = handle ? nullptr : dlerror();
    error = reason ? reason : "";
    return handle != nullptr;
}

void dynamicLibrary::close() {
    if (handle)
        dlclose(handle);
    handle = nullptr;
}

void* dynamicLibrary::symbol(const char* name) const {
    if (!handle)
        return nullptr;
    return dlsym(handle, name);
}

#endif

} // namespace kelvanorix
