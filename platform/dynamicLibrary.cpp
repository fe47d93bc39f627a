#include "platform/dynamicLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kelvanorix {

namespace {

// A path always names a file. A bare file name would make the loader search its library path
// (and, on Windows, the system folders) instead of the current folder.
std::string asFilePath(const std::string& path) {
#ifdef _WIN32
    return path.find_first_of("/\\:") == std::string::npos ? ".\\" + path : path;
#else
    return path.find('/') == std::string::npos ? "./" + path : path;
#endif
}

} // namespace

dynamicLibrary::~dynamicLibrary() {
    close();
}

#ifdef _WIN32

bool dynamicLibrary::open(const std::string& path) {
    close();
    handle = reinterpret_cast<void*>(LoadLibraryA(asFilePath(path).c_str()));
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

// Present only in a process built with the leak sanitizer.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace {

// Under the leak sanitizer a closed library stays mapped, so that a leak report at exit can
// still name the library a leak came from (and leaks of third-party plugins can be told apart
// from ours).
int openFlags() {
    const int flags = RTLD_NOW | RTLD_LOCAL;
    return __lsan_do_leak_check != nullptr ? flags | RTLD_NODELETE : flags;
}

} // namespace

bool dynamicLibrary::open(const std::string& path) {
    close();
    handle = dlopen(asFilePath(path).c_str(), openFlags());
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
