// The tool's lines of analysis: one JSON line per pass, and one per change of
// a channel's band against the limits file.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "channel_limits.h"
#include "passes.h"
#include "record_store.h"

namespace tarvik {

// {"pass":1,"start":"…","end":"…","frames":{"beacon":…,"mem":…,"adcs":…},
// "bulletins":…[,"stations":[…]],"channels":{"<name>":{"min":…,"mean":…,"max":…},…}}
// per pass; the channels are those of the lists the pass has records of, by
// number, each with its finite values (a channel without one has NaN's).
// `more` adds fields to pass p's line (for example where the orbit put it).
void writePassLines(const RecordStore& store, const PassIndex& passes, std::ostream& out,
                    const std::function<std::string(std::size_t)>& more = {});

// {"limit":"red-high","channel":"…","value":…,"group":"beacon","position":…,"timestamp":"…"}
// per change of band, going through the beacon list, then MEM, then ADCS.
void writeLimitLines(const RecordStore& store, const LimitTable& limits, std::ostream& out);

}  // namespace tarvik
