// The rename every queue and spool gives an entry its name with: `from`
// becomes `to` unless `to` exists, so another program's entry is never
// replaced. False with errno set (EEXIST: the name is taken). Plain C++.
#pragma once

namespace tarvik {

bool renameWithoutReplacing(const char* from, const char* to);

}  // namespace tarvik
