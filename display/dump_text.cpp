#include "dump_text.h"

#include <string>

namespace tarvik {

QString dumpText(const RecordStore& store, RecordGroup group) {
    const std::size_t count = store.count(group);
    std::string text;
    if (count > 0) {
        // Records of one list have about the same size; reserving from the first
        // avoids most regrowth of a text that can run to many megabytes.
        std::string first = store.timestampAt(group, 1);
        store.appendHexDumpAt(first, group, 1);
        text.reserve((first.size() + 2) * count + 64);
    }
    for (std::size_t n = 1; n <= count; ++n) {
        text += store.timestampAt(group, n);
        text += ' ';
        store.appendHexDumpAt(text, group, n);
        // One line per record; the text view keeps line ends as line breaks.
        text += '\n';
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tarvik
