#pragma once
// The string-table texts of the calls (status texts, end reasons, charge
// texts) by number, in English. A translation can be installed; without one
// the English text is used.
#include <cstdint>
#include <string>

namespace CallTexts {

using TTranslator = std::string (*)(int32_t id, const std::string& english);

// The text `id`, translated when a translator is installed; empty for a
// number the calls do not use.
std::string Load(int32_t id);
// Installs the translator (null: English).
void SetTranslator(TTranslator translator);

// The end reason of `cause` as the user reads it.
//   location: ECallEndLocation; inbound: the call's direction is inbound;
//   otherPartyType 3 with a SIP code (not -1) names the SIP error.
std::string EndReason(int32_t cause, int32_t location, bool inbound, int32_t otherPartyType, int32_t sipCode,
                      const std::string& websiteUrl);

// The status text of a call in `state` (for Final the end reason follows).
std::string StateText(int32_t state, const std::string& endReason);

}  // namespace CallTexts
