// The program's texts are Latin-1 (the satellite's bytes, the channel table);
// JSON, MQTT topics and other UTF-8 outputs get them converted here.
#pragma once

#include <string>
#include <string_view>

namespace tarvik {

inline std::string latin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace tarvik
