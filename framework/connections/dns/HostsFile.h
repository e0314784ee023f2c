#pragma once
// The hosts file ("/etc/hosts" unless the DNS settings name another), as the
// system's DNS API answers from it before it asks a server: each line an
// address followed by the host's canonical name and its aliases, '#' to the
// end of a line a comment. Only IPv4 lines take part.
#include <cstdint>
#include <string>
#include <vector>

namespace Tav::Ng::Dns::_Private {

// The addresses (network order, in the file's order, each once) of the lines
// naming `name` (without regard to case; dots at either end make
// no difference). False when no line names it or the file cannot be read.
bool LookUpHostsAddresses(const std::string& path, const std::string& name, std::vector<uint32_t>& addresses);

// The canonical name of the first line with `address` (network order); false
// when there is none.
bool LookUpHostsName(const std::string& path, uint32_t address, std::string& name);

}  // namespace Tav::Ng::Dns::_Private
