#include <cstdio>

#include "Command.h"
#include "TalmoVersion.h"

namespace {
int Run(const std::vector<std::string>&) {
    std::printf("%s %s\n", TALMO_PRODUCT_NAME, TALMO_VERSION_STRING);
    return 0;
}
talmo_tool::Registrar registrar{"version", "print the product name and version", &Run};
}  // namespace
