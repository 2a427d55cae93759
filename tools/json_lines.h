// The decoded records as JSON Lines.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "record_store.h"

namespace tarvik {

// {"group":"beacon","position":1,"timestamp":"…","hex":"…","values":[…]}
void writeRecordLine(std::ostream& out, const RecordStore& store, RecordGroup group, std::size_t n);
// {"bulletin":"…","timestamp":"…"} for one bulletin received live.
void writeBulletinLine(std::ostream& out, std::string_view text, std::string_view timestamp);

}  // namespace tarvik
