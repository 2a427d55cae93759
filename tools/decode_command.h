// tarvik2-decode: reads captures through the same code as the window and
// writes the window's exports or the decoded records as JSON Lines.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "latin1_text.h"  // latin1ToUtf8, as the tool writes texts

namespace tarvik {

// Runs the command with its arguments (without the program name); writes the
// records to `out` and usage and problems to `err`. Returns the exit status:
// 0 success, 1 an input or output failed (after doing all it could), 2 bad usage.
int runDecodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tarvik
