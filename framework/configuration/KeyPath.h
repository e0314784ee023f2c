#pragma once
// Key paths of the configuration tree. Keys and value names compare without
// regard to case: they are lower-cased before every use. A key that begins
// with a backslash is absolute; the store places the others under its base.
#include <string>
#include <string_view>
#include <utility>

namespace Tav::Ng::Configuration {

// A (key, value name) pair; the empty value name stands for the whole key.
using CKeyPair = std::pair<std::string, std::string>;

// The text's case fold (platform/text/Case.h): lower case, the one meaning
// of "without regard to case" that the registry below shares; bytes that are
// no valid UTF-8 stay as they are.
std::string LowerCase(std::string_view text);
void LowerCaseInPlace(std::string& text);

bool StartsWith(std::string_view text, std::string_view prefix);

// Removes one trailing backslash (a lone "\" stays).
void RemoveTrailingBackslash(std::string& key);

// One step of the walk from a changed value up to the root: a pair with a
// value name loses the name (level 0); a pair without one moves to the
// parent key ("\" at the top) and the level goes up by one. False, with the
// pair unchanged, at "\" or an empty key.
bool NextKeyLevel(CKeyPair& pair, int& level);

}  // namespace Tav::Ng::Configuration
