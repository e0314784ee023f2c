#include "calls/CallHistoryTexts.h"

#include <atomic>
#include <cstdlib>
#include <map>

#include "platform/text/Format.h"

namespace calls {

namespace {

const std::map<uint32_t, const char*>& BuiltInTexts() {
    static const std::map<uint32_t, const char*> texts = {
        {191, "Today"},
        {192, "Yesterday"},
        {196, "This call is FREE!"},
        {282, "Sunday"},
        {283, "Monday"},
        {284, "Tuesday"},
        {285, "Wednesday"},
        {286, "Thursday"},
        {287, "Friday"},
        {288, "Saturday"},
        {307, "You have missed a call from %s."},
        {337, "Connecting..."},
        {338, "Connected"},
        {339, "A-side dialing..."},
        {376, "connection fee:"},
        {383, "Minute"},
        {412, "The timelimit of this call has been reached. Buy credit and make unlimited calls!"},
        {413, "Sorry, this destination is not free. Please buy credit and call again"},
        {414, "The number you dialed is invalid"},
        {415,
         "Sorry, you do not have enough credit to complete this call. "
         "<a href=\"%s\">Go to your accountpage to buy credit!</a>"},
        {416, "Due to an unknown error this client ended the call"},
        {494, "There is a problem with your account, please go to your account page."},
        {504, "The other party ended the call due to an unknown error"},
        {505, "Due to an unknown error the call was ended"},
        {506, "You ended the call"},
        {507, "The other party ended the call"},
        {508, "The call was ended"},
        {509, "You were busy with another call"},
        {510, "The other party was busy"},
        {511, "The other party did not answer your call"},
        {512, "You missed this call"},
        {513, "Sorry, a local network problem ended this call"},
        {514, "Sorry, a remote network problem ended this call"},
        {515, "Sorry, a network problem ended this call"},
        {516, "Sorry, you are not allowed to make this call"},
        {517, "The call failed due to sound device problems at the other party"},
        {518, "The call failed due to sound device problems on this computer"},
        {519, "The call failed due to sound device problems"},
        {520, "The other party logged off"},
        {521, "The call was ended because you logged off"},
        {522, "The call was ended due to a logoff"},
        {523, "The other party ended the client"},
        {524, "The call was ended because you exited the client"},
        {525, "The call was ended because the client was exited"},
        {526, "The other party rejected the call"},
        {528, "The other party experienced a system error"},
        {529, "The call was ended due to a system error"},
        {530, "A system error ended this call"},
        {531, "The other party experienced a cryptographic error"},
        {532, "The call was ended due to a cryptographic error"},
        {533, "A cryptographic error ended this call"},
        {536, "Sorry, no media data received"},
        {537, "Sorry, no data received from the other party"},
        {538, "Sorry, the other party was unable to receive data"},
        {542, "The person you want to call is not logged on"},
        {543, "The person you want to call does not exist"},
        {565, "The maximum free calls has been reached"},
        {589, "The call was answered on another line. (local)"},
        {590, "This forwarded call was answered on another line"},
        {591, "The call was answered on another line."},
        {602, " (fair use policy exceeded)"},
        {606, "Sorry, the other party is not able to receive computer-to-computer calls"},
        {610, "Sorry, you are not able to make computer-to-computer calls"},
        {611, "Sorry, computer-to-computer calls are impossible"},
        {612, "A-side ringing... (pick up your phone !)"},
        {613, "A-side connected"},
        {614, "B-side dialing..."},
        {615, "B-side ringing..."},
        {616, "Call ended"},
        {749, "per call"},
        {760, "The call was still in progress when client logged off."},
        {887, "Phone to phone calls are not supported"},
    };
    return texts;
}

// The built-in texts: English, amounts without a currency sign.
class CBuiltInCallTexts final : public ICallTexts {
public:
    std::string LoadTranslatedString(uint32_t id) override {
        const char* text = GetBuiltInCallText(id);
        return text != nullptr ? text : std::string();
    }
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

const char* GetBuiltInCallText(uint32_t id) {
    const auto& texts = BuiltInTexts();
    const auto it = texts.find(id);
    return it == texts.end() ? nullptr : it->second;
}

}  // namespace calls
