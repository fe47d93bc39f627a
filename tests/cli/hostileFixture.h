#pragma once

// The hostile fixture plugin, whose names, values, printing and crashes come from the
// environment the test gives it.

#include "tests/support/testSupport.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

namespace kelvanorix::testing {

inline const char* const hostileSettingNames[] = {
    "KELVANORIX_HOSTILE_NAMES",        "KELVANORIX_HOSTILE_PRODUCT",
    "KELVANORIX_HOSTILE_LEVEL",        "KELVANORIX_HOSTILE_ODD_NOTE",
    "KELVANORIX_HOSTILE_ODD_VALUE",    "KELVANORIX_HOSTILE_CRASH_NOTE",
    "KELVANORIX_HOSTILE_PRINTS",       "KELVANORIX_HOSTILE_HELPER",
    "KELVANORIX_HOSTILE_LOAD_SECONDS",
};

// The hostile fixture's behaviour while it lives: NAME=VALUE settings for the programs the test
// starts (program names come one a line).
class hostility {
public:
    hostility(std::initializer_list<std::pair<const char*, std::string>> settings) {
        for (const auto& [name, value] : settings)
            setenv(name, value.c_str(), 1);
    }
    ~hostility() {
        for (const char* name : hostileSettingNames)
            unsetenv(name);
    }
    hostility(const hostility&) = delete;
    hostility& operator=(const hostility&) = delete;
};

inline std::string hostilePlugin() {
    return fixturePath("hostile");
}

} // namespace kelvanorix::testing
