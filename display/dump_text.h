// The dump view's text for a record list: per record its timestamp, a blank,
// its hex dump and a line end, built in one piece so the view is set once.
#pragma once

#include <QString>

#include "record_store.h"

namespace tarvik {

QString dumpText(const RecordStore& store, RecordGroup group);

}  // namespace tarvik
