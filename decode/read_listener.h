// What the readers tell the window while they work. The default does nothing,
// so tests and command-line tools can pass a listener that records or ignores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tarvik {

class ReadListener {
public:
    virtual ~ReadListener() = default;
    // A KISS timestamp frame with "UTC" set the current timestamp; the label shows it.
    virtual void timestampShown(std::string_view /*text*/) {}
    // Every KISS timestamp frame: the station named after its ';' (our
    // recordings name the receiving station there), empty when it names none.
    // Only a listener that watches frames is sure to hear of every one.
    virtual void stationNamed(std::string_view /*station*/) {}
    // A server-log line's frame text, to be added to the dump followed by CR LF.
    virtual void dumpLineAppended(std::string_view /*frameText*/) {}
    // Running count of beacon records while a server log is read.
    virtual void beaconCountChanged(std::size_t /*count*/) {}
    // Busy pointer on (true) and off (false).
    virtual void busyChanged(bool /*busy*/) {}
    // A chance for the event loop to run: after every frame or skipped run of a
    // capture, after every beacon of a server log. The listener may coalesce.
    virtual void yieldToEvents() {}
    // A frame of the satellite (accepted by its source address) has been decoded:
    // `frame` is the AX.25 frame from the destination address to its last byte,
    // without KISS framing (at most 511 bytes, as the frame buffer holds them);
    // `timestamp` the current timestamp; `kept` whether it became a record or a
    // bulletin. Writers of peer formats and frame submission listen here.
    virtual void satelliteFrame(std::span<const std::uint8_t> /*frame*/,
                                std::string_view /*timestamp*/, bool /*kept*/) {}
    // Whether satelliteFrame does anything: a listener that overrides it says
    // so. Only when it does not may a reader decode parts of a large file side
    // by side, telling the listener of a later part's timestamps afterwards.
    virtual bool watchesFrames() const { return false; }
};

}  // namespace tarvik
