#include "rename_without_replacing.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace tarvik {

bool renameWithoutReplacing(const char* from, const char* to) {
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
    // File systems without that rename: a hard link fails as well when the name is taken.
    if (::link(from, to) != 0) return false;
    ::unlink(from);
    return true;
}

}  // namespace tarvik
