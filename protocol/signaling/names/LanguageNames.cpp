#include "protocol/signaling/names/LanguageNames.h"

#include <algorithm>
#include <iterator>

namespace {

struct LanguageName {
    int32_t code;
    const char* name;
};

constexpr int32_t Code(char first, char second) { return (first << 8) | second; }

// Sorted by code, so that a lookup is a binary search.
constexpr LanguageName kLanguages[] = {
    {Code('a', 'a'), "Afar"},
    {Code('a', 'b'), "Abkhazian"},
    {Code('a', 'f'), "Afrikaans"},
    {Code('a', 'm'), "Amharic"},
    {Code('a', 'r'), "Arabic"},
    {Code('a', 's'), "Assamese"},
    {Code('a', 'y'), "Aymara"},
    {Code('a', 'z'), "Azerbaijani"},
    {Code('b', 'a'), "Bashkir"},
    {Code('b', 'e'), "Byelorussian"},
    {Code('b', 'g'), "Bulgarian"},
    {Code('b', 'h'), "Bihari"},
    {Code('b', 'i'), "Bislama"},
    {Code('b', 'n'), "Bengali"},
    {Code('b', 'o'), "Tibetan"},
    {Code('b', 'r'), "Breton"},
    {Code('c', 'a'), "Catalan"},
    {Code('c', 'o'), "Corsican"},
    {Code('c', 's'), "Czech"},
    {Code('c', 'y'), "Welsh"},
    {Code('d', 'a'), "Danish"},
    {Code('d', 'e'), "German"},
    {Code('d', 'z'), "Bhutani"},
    {Code('e', 'l'), "Greek"},
    {Code('e', 'n'), "English"},
    {Code('e', 'o'), "Esperanto"},
    {Code('e', 's'), "Spanish"},
    {Code('e', 't'), "Estonian"},
    {Code('e', 'u'), "Basque"},
    {Code('f', 'a'), "Persian"},
    {Code('f', 'i'), "Finnish"},
    {Code('f', 'j'), "Fiji"},
    {Code('f', 'o'), "Faeroese"},
    {Code('f', 'r'), "French"},
    {Code('f', 'y'), "Frisian"},
    {Code('g', 'a'), "Irish"},
    {Code('g', 'd'), "Scots Gaelic"},
    {Code('g', 'l'), "Galician"},
    {Code('g', 'n'), "Guarani"},
    {Code('g', 'u'), "Gujarati"},
    {Code('h', 'a'), "Hausa"},
    {Code('h', 'i'), "Hindi"},
    {Code('h', 'r'), "Croatian"},
    {Code('h', 'u'), "Hungarian"},
    {Code('h', 'y'), "Armenian"},
    {Code('i', 'a'), "Interlingua"},
    {Code('i', 'e'), "Interlingue"},
    {Code('i', 'k'), "Inupiak"},
    {Code('i', 'n'), "Indonesian"},
    {Code('i', 's'), "Icelandic"},
    {Code('i', 't'), "Italian"},
    {Code('i', 'u'), "Inuktut"},
    {Code('i', 'w'), "Hebrew"},
    {Code('j', 'a'), "Japanese"},
    {Code('j', 'i'), "Yiddish"},
    {Code('j', 'w'), "Javanese"},
    {Code('k', 'a'), "Georgian"},
    {Code('k', 'k'), "Kazakh"},
    {Code('k', 'l'), "Greenlandic"},
    {Code('k', 'm'), "Cambodian"},
    {Code('k', 'n'), "Kannada"},
    {Code('k', 'o'), "Korean"},
    {Code('k', 's'), "Kashmiri"},
    {Code('k', 'u'), "Kurdish"},
    {Code('k', 'y'), "Kirghiz"},
    {Code('l', 'a'), "Latin"},
    {Code('l', 'n'), "Lingala"},
    {Code('l', 'o'), "Laothian"},
    {Code('l', 't'), "Lithuanian"},
    {Code('l', 'v'), "Latvian, Lettish"},
    {Code('m', 'g'), "Malagasy"},
    {Code('m', 'i'), "Maori"},
    {Code('m', 'k'), "Macedonian"},
    {Code('m', 'l'), "Malayalam"},
    {Code('m', 'n'), "Mongolian"},
    {Code('m', 'o'), "Moldavian"},
    {Code('m', 'r'), "Marathi"},
    {Code('m', 's'), "Malay"},
    {Code('m', 't'), "Maltese"},
    {Code('m', 'y'), "Burmese"},
    {Code('n', 'a'), "Nauru"},
    {Code('n', 'e'), "Nepali"},
    {Code('n', 'l'), "Dutch"},
    {Code('n', 'o'), "Norwegian"},
    {Code('o', 'c'), "Occitan"},
    {Code('o', 'm'), "Oromo"},
    {Code('o', 'r'), "Oriya"},
    {Code('p', 'a'), "Punjabi"},
    {Code('p', 'l'), "Polish"},
    {Code('p', 's'), "Pashto"},
    {Code('p', 't'), "Portuguese"},
    {Code('q', 'u'), "Quechua"},
    {Code('r', 'm'), "Rhaeto-Romance"},
    {Code('r', 'n'), "Kirundi"},
    {Code('r', 'o'), "Romanian"},
    {Code('r', 'u'), "Russian"},
    {Code('r', 'w'), "Kinyarwanda"},
    {Code('s', 'a'), "Sanskrit"},
    {Code('s', 'd'), "Sindhi"},
    {Code('s', 'g'), "Sangro"},
    {Code('s', 'h'), "Serbo-Croatian"},
    {Code('s', 'i'), "Singhalese"},
    {Code('s', 'k'), "Slovak"},
    {Code('s', 'l'), "Slovenian"},
    {Code('s', 'm'), "Samoan"},
    {Code('s', 'n'), "Shona"},
    {Code('s', 'o'), "Somali"},
    {Code('s', 'q'), "Albanian"},
    {Code('s', 'r'), "Serbian"},
    {Code('s', 's'), "Siswati"},
    {Code('s', 't'), "Sesotho"},
    {Code('s', 'u'), "Sundanese"},
    {Code('s', 'v'), "Swedish"},
    {Code('s', 'w'), "Swahili"},
    {Code('t', 'a'), "Tamil"},
    {Code('t', 'e'), "Tegulu"},
    {Code('t', 'g'), "Tajik"},
    {Code('t', 'h'), "Thai"},
    {Code('t', 'i'), "Tigrinya"},
    {Code('t', 'k'), "Turkmen"},
    {Code('t', 'l'), "Tagalog"},
    {Code('t', 'n'), "Setswana"},
    {Code('t', 'o'), "Tonga"},
    {Code('t', 'r'), "Turkish"},
    {Code('t', 's'), "Tsonga"},
    {Code('t', 't'), "Tatar"},
    {Code('t', 'w'), "Twi"},
    {Code('u', 'k'), "Ukrainian"},
    {Code('u', 'r'), "Urdu"},
    {Code('u', 'z'), "Uzbek"},
    {Code('v', 'i'), "Vietnamese"},
    {Code('v', 'o'), "Volapuk"},
    {Code('w', 'o'), "Wolof"},
    {Code('x', 'h'), "Xhosa"},
    {Code('y', 'o'), "Yoruba"},
    {Code('z', 'a'), "Zhuang"},
    {Code('z', 'h'), "Chinese"},
    {Code('z', 'u'), "Zulu"},
};

constexpr bool LanguagesAreSorted() {
    for (size_t i = 1; i < std::size(kLanguages); ++i)
        if (kLanguages[i - 1].code >= kLanguages[i].code) return false;
    return true;
}
static_assert(LanguagesAreSorted(), "the table must be sorted by code");
static_assert(std::size(kLanguages) == kLanguageNameCount);

}  // namespace

const char* GetLanguageName(int32_t language, const char* defaultText) {
    const auto* end = std::end(kLanguages);
    const auto* it = std::lower_bound(std::begin(kLanguages), end, language,
                                      [](const LanguageName& entry, int32_t code) { return entry.code < code; });
    return it != end && it->code == language ? it->name : defaultText;
}

bool IsValidLanguage(int32_t language) { return GetLanguageName(language, nullptr) != nullptr; }
