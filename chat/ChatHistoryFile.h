#pragma once
// The chat history: while the user keeps it, every chat text sent or
// received is appended to an XML file per other party in the local user's
// data folder ("ChatHistory_<other>.xml"), which the style sheet
// "ChatHistory.xsl" beside it turns into an HTML table.
//
// The file is UTF-8 and says so; control characters that XML cannot carry
// are written as their visible control pictures (U+2400 + code). A file that
// cannot be read as XML is kept aside ("<name>.unreadable") before a new
// one is started, never wiped.
#include <cstdint>
#include <functional>
#include <string>

class CChatHistoryFile {
public:
    // The folder of the program's per-user data; false when there is none.
    using TAppDataFolder = std::function<bool(std::string&)>;
    using TNow = std::function<int64_t()>;

    explicit CChatHistoryFile(TAppDataFolder appDataFolder, TNow now = {});

    void SetKeepHistory(bool keep) { m_keepHistory = keep; }
    bool GetKeepHistory() const { return m_keepHistory; }

    // <app data>/<local user>/ChatHistory_<other user>.xml, '*' written as
    // '@' and both names made safe file names.
    bool GetFilePath(const std::string& localUser, const std::string& otherUser, std::string& path) const;
    // <app data>/<local user>/ChatHistory.xsl.
    bool GetStyleSheetPath(const std::string& localUser, std::string& path) const;
    // Appends one text; `conversationId` -1 takes the file's next id.
    void AppendMessage(int32_t& conversationId, const std::string& localUser, const std::string& otherUser,
                       const std::string& fromName, const std::string& toName, const std::string& text);
    // Writes the style sheet with these five column headers (Date, Time,
    // From, To, Message); with `force` false an existing one stays.
    bool WriteStyleSheet(const std::string& localUser, const std::string (&headers)[5], bool force) const;
    // The style sheet with its English headers.
    static std::string StyleSheetText();

private:
    bool UserFolder(const std::string& localUser, std::string& folder) const;

    TAppDataFolder m_appDataFolder;
    TNow m_now;
    bool m_keepHistory = false;
};

// Characters XML 1.0 cannot carry, as their control pictures.
std::string ChatHistoryText(const std::string& text);
