#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kelvanorix {

// The modules of one format opened in this process, by path, each opened once however many
// machines use it and closed with the last of them: a plugin format whose entry a process
// initialises once (CLAP, VST3) opens its files through one of these.
template <class module> class sharedModules {
public:
    // The module at path, shared or made now by make (which answers null, with why, when it
    // cannot open it).
    std::shared_ptr<module> open(const std::string& path, std::string& why,
                                 const std::function<std::shared_ptr<module>(std::string&)>& make) {
        const std::lock_guard<std::mutex> held(lock);
        if (std::shared_ptr<module> shared = modules[path].lock())
            return shared;
        std::shared_ptr<module> made = make(why);
        if (made)
            modules[path] = made;
        return made;
    }

private:
    std::mutex lock;
    std::map<std::string, std::weak_ptr<module>> modules;
};

} // namespace kelvanorix
