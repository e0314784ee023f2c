#pragma once
// The process's working set.
#include <cstddef>

namespace platform::files {

// Lets go of the file pages the process maps and has not changed: its code
// and constants, the libraries', the files it reads through a mapping.
// They are reclaimed (a page of the process's file alone goes from the page
// cache too; a page another process maps stays in memory for that one, and
// of the program's and its linked libraries' code and constants this
// process lets go all the same) and each comes back at its next use (with
// no reading ahead around it where the system allows), so that once the
// start is over the process maps what it runs from then on, not everything
// the start ran once. Pages the process wrote (its data, its heap, a mapping it changed)
// are kept. Returns the bytes of the mappings trimmed.
size_t TrimFilePages();

}  // namespace platform::files
