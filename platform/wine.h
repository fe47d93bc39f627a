#pragma once

#include <string>
#include <vector>

namespace kelvanorix {

// Wine runs the Windows worker, which loads Windows plugins on other systems.
namespace wine {

// The Wine program to run: named when the user named one (used as it is, found or not),
// otherwise "wine64" on the PATH, or else "wine" (for Debian's, the 64-bit loader it runs);
// empty when there is none.
std::string find(const std::string& named);

// How Windows programs under Wine see a path of this system: its absolute form on drive Z
// (which a Wine prefix maps to the root), with '\' between its parts.
std::string windowsPath(const std::string& path);

// What Wine is run with, where the user has not set it: no debugging lines among the plugin's
// own, and no offer to download .NET or the HTML engine when it makes its prefix.
std::vector<std::string> quietEnvironment();

// Whether Wine has made its prefix (WINEPREFIX, or ~/.wine): until then its first start takes
// several seconds.
bool prefixExists();
// The folder of Wine's prefix: WINEPREFIX, or ~/.wine.
std::string prefixFolder();

// What the user is told when no Wine is found.
inline constexpr const char* missingText =
    "Windows plugins are loaded through Wine, which is not installed. Install it with "
    "\"sudo apt install wine wine64\".";

} // namespace wine

} // namespace kelvanorix
