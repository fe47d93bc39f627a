#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvanorix {

// A short fingerprint of bytes (64-bit FNV-1a, as 16 hex digits): enough to tell that a file or
// a set of options changed between two machines or two runs, not a defence against anyone
// making two alike on purpose.
class contentHash {
public:
    // Adds bytes, then a separator, so that ("ab", "c") and ("a", "bc") differ.
    contentHash& add(std::string_view bytes);
    contentHash& add(long long number);
    std::string hex() const;

private:
    void mix(std::string_view bytes);

    std::uint64_t state = 14695981039346656037ull;
};

// The fingerprint of the file at path, or of a folder's files with their names (an LV2
// bundle); empty when there is nothing there to read.
std::string fileFingerprint(const std::string& path);

} // namespace kelvanorix
