#pragma once
// The pages the program maps of its own file.
#include <cstddef>

namespace platform::files {

// Lets go of the program's read-only pages (its code and constants, as
// mapped from its file): they stay in the system's page cache, and each
// comes back at its next use. Called once the start is over, the program
// then maps only what it runs afterwards, not everything the start ran
// once. Its writable pages and the libraries' are kept. Returns the bytes
// let go.
size_t ReleaseProgramPages();

}  // namespace platform::files
