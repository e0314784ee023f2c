#pragma once
// The framework's process-wide millisecond clock for its timer services.
#include <cstdint>

namespace Tav::Ng {

// Milliseconds counted from the first call in the process (which returns 0),
// read from the 32-bit tick count (platform::GetTickCount). Each call adds
// the ticks since the previous call, taken modulo 2^32, so the clock runs on
// across the wrap of the tick count; a difference of 2^31 or more is taken
// for a backward step of the tick count and adds nothing, so the clock never
// runs backwards. A gap of 2^31 ms or more between two calls is therefore
// not counted either.
uint64_t GetMilliseconds64();

// Forgets the clock's state, so that the next call starts again at 0 from the
// tick count it reads then. For tests that swap the tick source.
void ResetMilliseconds64ForTests();

}  // namespace Tav::Ng
