/*
 * Out-of-line memcpy and memset wrappers for FrameBuffer's setRun and clear.
 */
#include "frame_buffer.h"

namespace tarvik {

void copyBytes(void* to, const void* from, std::size_t n) { std::memcpy(to, from, n); }
void zeroBytes(void* to, std::size_t n) { std::memset(to, 0, n); }

}  // namespace tarvik
