#pragma once

#include <cstddef>

namespace kelvanorix {

// Splits a file path at its last slash or backslash into the folder (without the separator)
// and the file name. Without a separator the folder is empty and the name is the whole text.
// Both results are zero-terminated and cut to fit their buffers.
void splitPath(const char* name, char* path, std::size_t pathSize, char* filename,
               std::size_t filenameSize);

} // namespace kelvanorix
