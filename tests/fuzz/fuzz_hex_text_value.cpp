#include <cstddef>
#include <cstdint>
#include <string_view>

#include "field_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::int32_t value = tarvik::hexTextValue(text);
    // A pair of characters never gives more than a byte.
    if (size <= 2 && (value < 0 || value > 255)) __builtin_trap();
    return 0;
}
