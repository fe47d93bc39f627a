/*
 * Hashes one file by its bytes, or a folder by the relative name and contents of its regular
 * files, into one running state printed as hex. A file that cannot be read makes the result empty.
 */
#include "platform/contentHash.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace kelvanorix {

namespace fs = std::filesystem;

void contentHash::mix(std::string_view bytes) {
    for (const char byte : bytes) {
        state ^= static_cast<unsigned char>(byte);
        state *= 1099511628211ull;
    }
}

contentHash& contentHash::add(std::string_view bytes) {
    // The length goes in first, as text: ("ab", "c") mixes "2:ab1:c" and ("a", "bc") mixes
    // "1:a2:bc".
    mix(std::to_string(bytes.size()));
    mix(":");
    mix(bytes);
    return *this;
}

contentHash& contentHash::add(long long number) {
    return add(std::to_string(number));
}

std::string contentHash::hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(state));
    return text;
}

namespace {

bool addFile(contentHash& hash, const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::array<char, 65536> buffer;
    // The last, short read fails but still leaves bytes that gcount reports. Each block gets its
    // own length prefix, so another buffer size would change the fingerprint of longer files.
    while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
        hash.add(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    return !in.bad();
}

} // namespace

std::string fileFingerprint(const std::string& path) {
    std::error_code error;
    contentHash hash;
    if (fs::is_regular_file(path, error))
        return addFile(hash, path) ? hash.hex() : std::string();
    if (!fs::is_directory(path, error))
        return {};
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file(error))
            files.push_back(it->path());
    // Directory order is unspecified; sorting keeps it out of the hash.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        hash.add(fs::relative(file, path, error).generic_string());
        if (!addFile(hash, file))
            return {};
    }
    return hash.hex();
}

} // namespace kelvanorix
