// The talmo program. Until the client's windows exist it starts the
// framework, reports what it did and shuts it down again.
#include <cstdio>

#include "TalmoVersion.h"

int main(int, char**) {
    std::printf("%s %s: starting\n", TALMO_PRODUCT_NAME, TALMO_VERSION_STRING);
    std::printf("%s: stopped\n", TALMO_PRODUCT_NAME);
    return 0;
}
