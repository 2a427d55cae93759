/*
 * Runs the orbit tests' Python reference scripts as child processes and finds the verification
 * files they rely on. runReferenceScript writes the input to a temporary file, runs TARVIK_PYTHON3
 * on the script with standard input redirected from that file and standard error merged into the
 * output, then deletes the file. It reports success only on a normal exit with status zero.
 * verificationFolder builds on it: it runs locate_verification.py and accepts the printed folder
 * only if both verification files are in it. When the sgp4 module cannot be imported, the Python
 * error is replaced by an install hint.
 */
#include "python_reference.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace tarvik::orbit::test {
namespace {

// The hint that replaces the Python error when the sgp4 module is absent; also used when the
// locating script fails without printing anything.
const char* kMissing =
    "python3-sgp4 is missing: install it with scripts/install-deps.sh (Debian's package "
    "brings SGP4-VER.TLE and tcppver.out, and the reference propagator)";

}  // namespace

bool runReferenceScript(const std::string& script, const std::string& input, std::string& output) {
    // mkstemp rewrites the trailing XXXXXX in place with a unique suffix, so the name has to be a
    // writable array and not a string literal.
    char inputName[] = "/tmp/tarvik-orbit-input-XXXXXX";
    const int fd = mkstemp(inputName);
    if (fd < 0) {
        output = "cannot make a temporary file for the script's input";
        return false;
    }
    // Only the name is needed; the descriptor is closed and the file is reopened below as a
    // stream.
    close(fd);
    {
        std::ofstream in(inputName, std::ios::binary);
        in << input;
    }
    const std::string command = std::string(TARVIK_PYTHON3) + " " + TARVIK_REFERENCE_DIR + "/" +
                                script + " < " + inputName + " 2>&1";
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        std::filesystem::remove(inputName);
        output = "cannot run " + command;
        return false;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    std::filesystem::remove(inputName);
    // pclose returns the shell's wait status; -1, an abnormal end or a non-zero exit all count as
    // failure, and the collected output becomes the reason.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (output.find("No module named 'sgp4'") != std::string::npos) output = kMissing;
        return false;
    }
    return true;
}

std::string verificationFolder(std::string& why) {
    std::string out;
    if (!runReferenceScript("locate_verification.py", "", out)) {
        why = out.empty() ? kMissing : out;
        return {};
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (!std::filesystem::exists(out + "/SGP4-VER.TLE") ||
        !std::filesystem::exists(out + "/tcppver.out")) {
        why = std::string(kMissing) + " (no SGP4-VER.TLE and tcppver.out in " + out + ")";
        return {};
    }
    return out;
}

}  // namespace tarvik::orbit::test
