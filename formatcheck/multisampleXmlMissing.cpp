#include "formatcheck/instrumentReaders.h"

#include <filesystem>

namespace kelvanorix {

// Without libzip only the folder form is read.
std::string multisampleXml(const std::string& path, std::string& problem) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return fileBytes((std::filesystem::path(path) / "multisample.xml").string(), problem,
                         64u << 20);
    problem = "this build reads no multisample archive";
    return {};
}

} // namespace kelvanorix
