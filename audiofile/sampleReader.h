#pragma once

#include <string>

namespace kelvanorix {

class h8v2_sample;

// Reads a sample file into an h8v2_sample. The text of the latest failure stays in errorText.
class sampleReader {
public:
    sampleReader() = default;
    virtual ~sampleReader() = default;
    sampleReader(const sampleReader&) = delete;
    sampleReader& operator=(const sampleReader&) = delete;

    // sample must hold no channel data yet. The base reader reads nothing and answers false.
    virtual bool load(const std::string& fileName, h8v2_sample* sample);
    virtual void setError(const std::string& text);

    // Empty on a new reader; a successful load leaves it as it was.
    std::string errorText;
};

} // namespace kelvanorix
