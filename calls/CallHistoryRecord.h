#pragma once
// The history entry of one ended call: the fields the call object keeps for
// the history, the record it writes into the history file and reads back
// (also the records of older versions), the missed-call entry the main
// window makes from a server notification, and the time and duration texts
// shown for a call.
//
// A plain value: the call object fills it, keeps it and runs these
// operations under the framework lock, as it does for all its operations.
#include <cstdint>
#include <string>

namespace calls {

class CHistoryTextFile;

struct CCallHistoryRecord {
    std::string m_csNumber;   // empty for a call-group leg
    std::string m_csName;     // for a call-group leg: the group's name
    int32_t m_eCallType = 0;  // ECallType: 1 PSTNIn, 2 PSTNOut, 3 P2PIn, 4 P2POut, 31 PSTNOutPlugin
    int32_t m_iOtherPartyType = 0;
    int32_t m_iEndCause = 0;
    int32_t m_iEndCauseSip = -1;  // -1: none
    std::string m_csEndCauseText;
    int32_t m_iEndLocation = 0;
    int64_t m_tStartTime = 0;  // seconds since 1970, 0 when not set
    int64_t m_tConnectTime = 0;
    int64_t m_tEndTime = 0;
    uint32_t m_uiConnectTick = 0;  // tick counts in ms, 0 when not known
    uint32_t m_uiEndTick = 0;
    uint32_t m_uiDuration = 0;  // whole seconds
    std::string m_csRecordingFile;
    bool m_bNewVoiceMail = false;

    // Writes the record, line by line, ending with "----------"; false when
    // the file refused a line.
    bool WriteHistoryRecord(CHistoryTextFile& file) const;
    // Reads one record into these fields (start with a default record); true
    // when it held a "NUMBER=" line.
    bool ReadHistoryRecord(CHistoryTextFile& file);
    // A missed incoming call from `number` at `time`.
    void SetMissedCall(const std::string& number, int64_t time);
    // The duration as "hh:mm:ss"; `talking` when the call is connected or
    // held now. A finished call whose duration is not stored yet stores it
    // from its ticks and gives no text this time.
    bool GetDurationText(std::string& text, bool talking);
    // The start time as text (see FormatStartTimeText), against `now`.
    std::string GetInfoText(bool timeOnly, int64_t now) const;
    // True, and the path when asked, when a recording file is named and exists.
    bool GetRecordingFile(std::string* path) const;
};

}  // namespace calls
