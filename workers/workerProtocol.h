#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanorix {

// The messages between a dump and its worker processes (docs/worker-protocol.md): one line each,
// fields separated by single spaces, each field percent-encoded so that paths and names with
// spaces or any byte travel whole. Nothing in it belongs to one operating system.
namespace workerProtocol {

inline constexpr const char* greeting = "kelvanorix-worker";
inline constexpr int version = 13;
// A longer line is refused: no message needs more than a path or two.
inline constexpr std::size_t longestLine = 65536;

// A field as it travels: bytes outside printable ASCII, space and '%' as %XX.
std::string encode(std::string_view field);
// The fields of a line, decoded; nothing when a field is not well encoded.
std::optional<std::vector<std::string>> decode(std::string_view line);
// A line of fields, encoded and ended with '\n'.
std::string line(const std::vector<std::string>& fields);

} // namespace workerProtocol

} // namespace kelvanorix
