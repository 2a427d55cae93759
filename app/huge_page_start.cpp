#include "huge_page_start.h"

#if defined(__linux__)
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#endif

namespace tarvik {

void startWithHugePages(char** argv) {
#if defined(__linux__)
    constexpr const char* kSetting = "GLIBC_TUNABLES";
    if (std::getenv(kSetting) != nullptr) return;
    // Under valgrind the process image is valgrind's own: starting it again
    // would run something else.
    if (const char* preload = std::getenv("LD_PRELOAD");
        preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos) {
        return;
    }
    std::string mode;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), mode);
    if (mode.find("[madvise]") == std::string::npos) return;
    if (::setenv(kSetting, "glibc.malloc.hugetlb=1", 0) != 0) return;
    ::execv("/proc/self/exe", argv);
    // Still here: go on as started.
    ::unsetenv(kSetting);
#else
    (void)argv;
#endif
}

}  // namespace tarvik
