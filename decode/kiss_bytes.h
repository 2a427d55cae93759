// The KISS protocol's special bytes and the command byte of timestamp frames.
#pragma once

#include <cstdint>

namespace tarvik {

inline constexpr std::uint8_t kFend = 0xC0;   // opens and closes a frame
inline constexpr std::uint8_t kFesc = 0xDB;   // escape: the next byte stands for a special byte
inline constexpr std::uint8_t kTfend = 0xDC;  // after FESC: a data byte 0xC0
inline constexpr std::uint8_t kTfesc = 0xDD;  // after FESC: a data byte 0xDB
inline constexpr std::uint8_t kTimestampCommand = 9;

}  // namespace tarvik
