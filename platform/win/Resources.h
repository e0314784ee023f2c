#pragma once
// The program's resources: blocks of bytes by numeric id and type name
// ("PNG", "ANIMATED_GIF", ...), registered once by the program that embeds
// them and looked up by the modules that use them.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::win {

// Registers (or replaces) a resource; the bytes are copied.
void RegisterResource(uint32_t id, const std::string& type, std::string_view bytes);
// The resource's bytes, valid for the life of the process; false when there
// is no such resource.
bool FindResourceBytes(uint32_t id, const std::string& type, std::string_view* bytes);
// Every registered resource as (id, type), ordered by type, then by id.
std::vector<std::pair<uint32_t, std::string>> ListResources();

}  // namespace platform::win
