#pragma once

#include <string>

#include "platform/foundation/NSString.h"

// The device's system log file, under the device root.
constexpr const char* kSystemLogPath = "/var/log/syslog";

void NSLogLine(const std::string& text);
// A line at the debug level: in the system log (marked "<Debug>"), on standard error only
// when MELODECK_VERBOSE is set (melodeck-sim --verbose sets it for its hosts).
void NSLogDebugLine(const std::string& text);

// A timestamped line with the process name, to the system log and to standard error.
template <class... A>
void NSLog(const char* fmt, const A&... args) {
    NSLogLine(NSString::stringWithFormat(fmt, args...)->str());
}
