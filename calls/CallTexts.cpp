#include "calls/CallTexts.h"

#include <atomic>

#include "calls/CallTypes.h"
#include "platform/text/Format.h"

namespace CallTexts {
namespace {

struct TText {
    int32_t m_iId;
    const char* m_pszText;
};

constexpr TText kTexts[] = {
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
    {334, "You have exceeded the fair use policy"},
    {337, "Connecting..."},
    {338, "Connected"},
    {339, "A-side dialing..."},
    {376, "connection fee:"},
    {383, "Minute"},
    {412, "The timelimit of this call has been reached. Buy credit and make unlimited calls!"},
    {413, "Sorry, this destination is not free. Please buy credit and call again"},
    {414, "The number you dialed is invalid"},
    {415,
     "Sorry, you do not have enough credit to complete this call. <a href=\"%s\">Go to your accountpage to buy "
     "credit!</a>"},
    {416, "Due to an unknown error this client ended the call"},
    {426, "Connecting..."},
    {427, "Dialing..."},
    {428, "Incoming call..."},
    {429, "Ringing..."},
    {430, "Connected"},
    {431, "On hold"},
    {432, "Other party held the call"},
    {433, "Call on hold by both parties"},
    {434, "Disconnecting..."},
    {435, "Call ended"},
    {456, "private number"},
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
    {527, "You rejected the call"},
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
    {648, "No number"},
    {651, "The maximum recording time was reached"},
    {749, "per call"},
    {760, "The call was still in progress when client logged off."},
    {801, "The other party ended the call with SIP error %d"},
    {861, "%s would have charged %s"},
    {885, "presentation restricted"},
    {887, "Phone to phone calls are not supported"},
    {934, "Sorry, your voip provider is out of credits. Contact your voip provider to solve this problem."},
    {996, "This phone number cannot be called."},
    {1009, "The call has been answered at another place."},
};

std::atomic<TTranslator> g_translator{nullptr};

// Texts by location: 4 local, 2 or 5 the other party, anything else.
struct TByLocation {
    int32_t m_iLocal;
    int32_t m_iOther;
    int32_t m_iNeutral;
};

std::string ByLocation(const TByLocation& texts, int32_t location) {
    if (location == elLocal) return Load(texts.m_iLocal);
    if (location == elServer || location == elPeer) return Load(texts.m_iOther);
    return Load(texts.m_iNeutral);
}

}  // namespace

std::string Load(int32_t id) {
    for (const TText& text : kTexts) {
        if (text.m_iId != id) continue;
        const std::string english = text.m_pszText;
        const TTranslator translator = g_translator.load();
        return translator != nullptr ? translator(id, english) : english;
    }
    return std::string();
}

void SetTranslator(TTranslator translator) { g_translator.store(translator); }

std::string EndReason(int32_t cause, int32_t location, bool inbound, int32_t otherPartyType, int32_t sipCode,
                      const std::string& websiteUrl) {
    switch (cause) {
        case 1:
            return ByLocation({506, 507, 508}, location);
        case 2:
            return Load(inbound ? 509 : 510);
        case 3:
            return Load(inbound ? 512 : 511);
        case 4:
            return ByLocation({513, 514, 515}, location);
        case 5:
            return platform::text::Format(Load(415).c_str(), websiteUrl.c_str());
        case 6:
            return Load(413);
        case 7:
        case 19:
        case 20:
            return Load(412);
        case 8:
        case 16:
        case 17:
        case 18:
            return Load(516);
        case 9:
            return Load(414);
        case 10:
        case 12:
        case 13:
        case 14:
        case 15:
            return Load(515);
        case 11:
            return Load(494);
        case 21:
            return ByLocation({518, 517, 519}, location);
        case 22:
            return ByLocation({521, 520, 522}, location);
        case 23:
            return ByLocation({524, 523, 525}, location);
        case 24:
            return Load(inbound ? 527 : 526);
        case 25:
            return ByLocation({529, 528, 530}, location);
        case 26:
            return ByLocation({532, 531, 533}, location);
        case 27:
            return ByLocation({537, 538, 536}, location);
        case 28:
            return Load(542);
        case 29:
            return Load(543);
        case 30:
            return Load(565);
        case 31:
            return ByLocation({589, 590, 591}, location);
        case 32:
            if (location == elLocal) return Load(610);
            if (location == elPeer) return Load(606);
            return Load(611);
        case 34:
            return Load(334);
        case 35:
            return platform::text::Format("%s (%u)", Load(996).c_str(), static_cast<unsigned>(cause));
        case 38:
            return Load(651);
        case 47:
            return Load(934);
        case 85:
            return Load(1009);
        case 86:
            return Load(512);
        default:
            break;
    }
    if (location == elLocal) return Load(416);
    if (location == elServer || location == elPeer) {
        if (otherPartyType == 3 && sipCode != -1) return platform::text::Format(Load(801).c_str(), sipCode);
        return Load(504);
    }
    return Load(505);
}

std::string StateText(int32_t state, const std::string& endReason) {
    switch (state) {
        case Final:
            return Load(435) + " (" + endReason + ")";
        case LocalEnding:
            return Load(434);
        case LocalHeld:
            return Load(431);
        case RemoteAccepted:
            return Load(427);
        case LocalRinging:
            return Load(428);
        case RemoteRinging:
            return Load(429);
        case Connected:
            return Load(430);
        case RemoteHeld:
            return Load(432);
        case LocalAndRemoteHeld:
            return Load(433);
        default:
            return Load(426);
    }
}

}  // namespace CallTexts
