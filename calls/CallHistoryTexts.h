#pragma once
// The texts that call records and click-to-calls show: string-table entries
// in the active language and currency amounts. The calls sit below the
// application shell, which owns the string table, the translation and the
// account's currency; the composition root installs the shell's texts here.
// Until then the calls use their own string table (CallTexts::Load, with its
// translator when one is installed) and plain amounts.
#include <cstdint>
#include <string>

namespace calls {

class ICallTexts {
public:
    virtual ~ICallTexts() = default;
    // The string-table entry `id` in the active language (empty when none).
    virtual std::string LoadTranslatedString(uint32_t id) = 0;
    // Entry `id`, translated, used as a printf format with one text argument
    // (a "%s" in the entry).
    virtual std::string FormatTranslatedString(uint32_t id, const std::string& argument) = 0;
    // An amount in millionths of the account currency, with its sign.
    virtual std::string FormatCurrencyAmount(int64_t millionths) = 0;
};

// Installs the texts (null goes back to the built-in ones). The object must
// outlive its use; install it before any call or click-to-call exists.
void SetCallTexts(ICallTexts* texts);
ICallTexts& GetCallTexts();

}  // namespace calls
