#pragma once
// The text the plug-ins answer to "getPlatformVersion".

#include <functional>
#include <string>

namespace qm::plugins {

// Whether the running system is at least (major, minor); a failed test answers false.
using VersionProbe = std::function<bool(int major, int minor)>;

// "Windows " and the newest of 10+, 8 and 7 the probe finds, tested in that order; just
// "Windows " below 6.1.
std::string windowsVersionText(const VersionProbe& atLeast);

// "Linux " and the kernel release; the Windows text is kept for a Windows build, whose probe
// asks the system.
std::string linuxVersionText();

}  // namespace qm::plugins
