#include "calls/CallHistoryTexts.h"

#include "calls/CallTexts.h"

#include <atomic>
#include <cstdlib>

#include "platform/text/Format.h"

namespace calls {

namespace {

// The calls' own string table (translated when a translator is installed),
// amounts without a currency sign.
class CBuiltInCallTexts final : public ICallTexts {
public:
    std::string LoadTranslatedString(uint32_t id) override { return CallTexts::Load(static_cast<int32_t>(id)); }
    std::string FormatTranslatedString(uint32_t id, const std::string& argument) override {
        std::string text = LoadTranslatedString(id);
        const size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, argument);
        return text;
    }
    std::string FormatCurrencyAmount(int64_t millionths) override {
        const uint64_t magnitude =
            millionths < 0 ? 0 - static_cast<uint64_t>(millionths) : static_cast<uint64_t>(millionths);
        std::string fraction = platform::text::Format("%06llu", static_cast<unsigned long long>(magnitude % 1000000));
        while (fraction.size() > 2 && fraction.back() == '0') fraction.pop_back();
        return platform::text::Format("%s%llu.%s", millionths < 0 ? "-" : "",
                                      static_cast<unsigned long long>(magnitude / 1000000), fraction.c_str());
    }
};

CBuiltInCallTexts g_builtIn;
std::atomic<ICallTexts*> g_texts{nullptr};

}  // namespace

void SetCallTexts(ICallTexts* texts) { g_texts.store(texts); }

ICallTexts& GetCallTexts() {
    ICallTexts* texts = g_texts.load();
    return texts != nullptr ? *texts : g_builtIn;
}

}  // namespace calls
