// Program start on machines where fresh memory is dear.
#pragma once

namespace tarvik {

// Fresh memory costs a page fault per 4 KiB page, and on some machines a fault
// costs microseconds: opening a large store, drawing its chart or copying its
// dump then spends much of its time in faults. The C library's allocator asks
// for huge pages (one fault per 2 MiB) when told so at start through the
// environment. Where the system gives huge pages only on request, this starts
// the program again with that setting; call it first thing in main. Does
// nothing when the user has set the allocator's environment setting, on other
// systems, or when the program cannot be started again.
void startWithHugePages(char** argv);

}  // namespace tarvik
