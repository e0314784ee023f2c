#pragma once
// Key paths of the configuration tree. Components are separated by "\"; a
// key that begins with a backslash is absolute, the others lie below the
// configuration root of this application instance (the store's base,
// "\machines\<computer>\<application>\<instance>\"). Keys and value names
// compare without regard to case: they are lower-cased before every use.
#include <cstdint>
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
// Lower-cases the text in place, as LowerCase does.
void LowerKeyPath(std::string& text);
void LowerKeyAndValueName(std::string& key, std::string& valueName);

// True when `prefix` stands at the start of `text` (exact comparison).
bool KeyPathStartsWith(std::string_view text, std::string_view prefix);

// The key without its trailing backslashes; a key of backslashes only (or
// an empty one) comes back unchanged.
std::string TrimKeyPath(std::string key);

// Whether relative keys are resolved against the configuration root in a
// configuration mode (the framework's store kind): in modes 0 and 2.
bool ModeResolvesRelativeKeys(uint32_t mode);

// The absolute form of a key, lower-cased: a key that begins with "\" is
// returned as it stands (its case kept); in the modes that resolve relative
// keys the others are placed below `root`, in the other modes they stay
// relative. The forms without root and mode use the framework store's base
// and the framework's store kind.
std::string MakeAbsoluteKeyPath(std::string key, const std::string& root, uint32_t mode);
std::string MakeAbsoluteKeyPath(std::string key);
// The relative form of a key, lower-cased: in the modes that resolve
// relative keys, a key that begins with `root` (exact comparison) loses it.
std::string MakeRelativeKeyPath(std::string key, const std::string& root, uint32_t mode);
std::string MakeRelativeKeyPath(std::string key);

// One step of the walk from a value up to the root: a pair with a value
// name loses the name (level 0); a pair without one moves to the parent key
// and the level goes up by one ("\" above a top-level absolute key, the
// empty key above a relative key of one component). False, with the pair
// unchanged, at "\" or an empty key.
bool StepToParentKey(CKeyPair& pair, int& level);

}  // namespace Tav::Ng::Configuration
