// Shows frame n: every value box, the duration box, the timestamp label, the
// mode text and the lamps, from record n of the three lists at once.
#pragma once

#include <cstddef>

#include "window_layout.h"
#include "record_store.h"

namespace tarvik {

// Runs to its end without yielding. A position beyond a list's end shows that
// list's all-zero record, its boxes drawn greyed (and, past the beacon list,
// grey lamps and no mode text); a style that gives no text leaves its box as it was.
void ShowFrame(const RecordStore& store, std::size_t n, WindowWidgets& widgets);

}  // namespace tarvik
