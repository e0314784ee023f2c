// The framework's singletons (the storage's default folders, the writer
// threads) take their folders from TALMO_HOME when first used, which may be
// at the process's end, after every test's own home has gone: this process
// gets a home of its own, removed when it ends.
#include <cstdlib>

#include "tests/support/Home.h"

namespace {

const bool kProcessHome = [] {
    if (!testsupport::UseProcessHome("talmo-core-test")) std::abort();
    return true;
}();

}  // namespace
