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

namespace {

// The system's words for a loader error, after the file's path, as the POSIX loader gives them:
// "C:\\x.dll: Bad EXE format for the file. (error 193)".
std::string loadFailure(const std::string& path, DWORD code) {
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, sizeof text, nullptr);
    std::string words(text, length);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    if (words.empty())
        words = "the library could not be loaded";
    // Some texts name the file as an insert: "Bad EXE format for %1."
    for (std::size_t at = words.find("%1"); at != std::string::npos; at = words.find("%1", at))
        words.replace(at, 2, "the file");
    return path + ": " + words + " (error " + std::to_string(code) + ")";
}

} // namespace

bool dynamicLibrary::open(const std::string& path) {
    close();
    const std::string file = asFilePath(path);
    handle = reinterpret_cast<void*>(LoadLibraryA(file.c_str()));
    error = handle ? std::string() : loadFailure(file, GetLastError());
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
