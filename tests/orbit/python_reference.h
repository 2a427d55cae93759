// Debian's python3-sgp4 as the reference the orbit tests compare with: its
// verification files and its propagator, run as a process.
#pragma once

#include <string>

namespace tarvik::orbit::test {

// Runs a Python script (from tests/orbit/reference) with the input on its
// standard input; false with the reason in `output` when it cannot run or fails.
bool runReferenceScript(const std::string& script, const std::string& input, std::string& output);

// The folder holding SGP4-VER.TLE and tcppver.out, or empty with `why` set.
std::string verificationFolder(std::string& why);

}  // namespace tarvik::orbit::test
