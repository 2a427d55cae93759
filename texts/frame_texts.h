// What the value boxes read after frame n is shown, as texts: shared by the
// window and the command-line tool, so both write the same TLM snapshot.
#pragma once

#include <QLocale>
#include <QString>
#include <array>
#include <cstddef>

#include "record_store.h"
#include "record_types.h"

namespace tarvik {

// Box 105 shows channel 2 (uptime) once more, as a duration.
inline constexpr std::size_t kDurationBox = 105;
using BoxTexts = std::array<QString, kChannelCount + 1>;

// Each box takes the text of its channel's value in record n of the channel's
// list (an all-zero record beyond the list's end).
void showFrameTexts(const RecordStore& store, std::size_t n, BoxTexts& boxes,
                    const QLocale& locale = QLocale());

}  // namespace tarvik
