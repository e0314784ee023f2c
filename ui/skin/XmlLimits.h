#pragma once
// Shared by the skin's XML readers (their .cpp files only: it brings in
// pugixml): how skin text is parsed and the nesting limit it must keep.
#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace ui::skin {

// Element and comment nodes, CDATA and text; no white-space-only text.
inline constexpr unsigned kSkinParseOptions = pugi::parse_default | pugi::parse_comments;

// True when no element lies deeper than `maxDepth` below the document
// (counted without recursion, so any document can be checked).
bool WithinDepth(const pugi::xml_node& document, int maxDepth);

// Parses skin text into `document`; false with the reason in `error` for
// text that does not parse or nests deeper than the walker's limit (the
// document is then empty).
bool LoadSkinText(pugi::xml_document& document, const std::string& text, std::string& error);

// The parse error of `text` in the form the skin readers keep it.
std::string DescribeParseError(const pugi::xml_parse_result& result, std::string_view text);

}  // namespace ui::skin
