#include "chat/ChatHistoryFile.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "framework/xml/XmlDocument.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SafeName.h"

using Tav::Ng::Xml::CXmlDocument;

namespace {

constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<?xml-stylesheet type='text/xsl' href='ChatHistory.xsl'?>\r\n\r\n";
constexpr const char* kTextStyle = "font-family:Microsoft Sans Serif; color:#000000;";

std::string FileName(std::string name) {
    for (char& c : name)
        if (c == '*') c = '@';
    return platform::files::SafeFileName(name);
}

bool EnsureFolder(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return ::mkdir(path.c_str(), 0700) == 0;
}

std::string LocalText(int64_t time, const char* format) {
    const auto seconds = static_cast<std::time_t>(time);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    char text[64] = {};
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

}  // namespace

std::string ChatHistoryText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) {
            const char32_t picture = byte == 0x7F ? 0x2421 : 0x2400 + byte;
            out += static_cast<char>(0xE0 | (picture >> 12));
            out += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (picture & 0x3F));
        } else {
            out += c;
        }
    }
    return out;
}

CChatHistoryFile::CChatHistoryFile(TAppDataFolder appDataFolder, TNow now)
    : m_appDataFolder(std::move(appDataFolder)),
      m_now(now ? std::move(now) : TNow([] { return static_cast<int64_t>(std::time(nullptr)); })) {}

bool CChatHistoryFile::UserFolder(const std::string& localUser, std::string& folder) const {
    std::string base;
    if (localUser.empty() || !m_appDataFolder || !m_appDataFolder(base) || base.empty()) return false;
    folder = base + "/" + FileName(localUser);
    return EnsureFolder(folder);
}

bool CChatHistoryFile::GetFilePath(const std::string& localUser, const std::string& otherUser,
                                   std::string& path) const {
    std::string folder;
    if (otherUser.empty() || !UserFolder(localUser, folder)) return false;
    path = folder + "/ChatHistory_" + FileName(otherUser) + ".xml";
    return true;
}

bool CChatHistoryFile::GetStyleSheetPath(const std::string& localUser, std::string& path) const {
    std::string folder;
    if (!UserFolder(localUser, folder)) return false;
    path = folder + "/ChatHistory.xsl";
    return true;
}

void CChatHistoryFile::AppendMessage(int32_t& conversationId, const std::string& localUser,
                                     const std::string& otherUser, const std::string& fromName,
                                     const std::string& toName, const std::string& text) {
    const int64_t now = m_now();
    std::string path;
    if (!m_keepHistory || otherUser.empty() || !GetFilePath(localUser, otherUser, path)) return;
    CXmlDocument document;
    if (!document.LoadFile(path) || !document.IsWellFormedDocument()) {
        std::error_code error;
        if (std::filesystem::exists(path, error)) std::filesystem::rename(path, path + ".unreadable", error);
        document.SetDocumentText(kHeader);
    }
    int32_t lastId = 0;
    if (document.FindElement("Log")) {
        lastId = static_cast<int32_t>(std::strtol(document.GetAttribute("LastHistoryID").c_str(), nullptr, 10));
    } else {
        document.AddElement("Log");
        document.SetAttribute("Username", ChatHistoryText(otherUser));
        document.SetAttribute("LastHistoryID", "0");
    }
    if (conversationId == -1) {
        conversationId = lastId + 1;
        document.SetAttribute("LastHistoryID", std::to_string(conversationId));
    }
    document.AddChildElement("Message");
    document.EnterElement();
    document.SetAttribute("Date", LocalText(now, "%d-%m-%Y"));
    document.SetAttribute("Time", LocalText(now, "%H:%M:%S"));
    document.SetAttribute("HistoryID", std::to_string(conversationId));
    for (const auto& [side, name] : {std::pair<const char*, const std::string*>{"From", &fromName}, {"To", &toName}}) {
        document.AddChildElement(side);
        document.EnterElement();
        document.AddChildElement("User");
        document.EnterElement();
        document.SetAttribute("DisplayName", ChatHistoryText(*name));
        document.LeaveElement();
        document.LeaveElement();
    }
    document.AddChildElement("Text", ChatHistoryText(text).c_str());
    document.EnterElement();
    document.SetAttribute("Style", kTextStyle);
    document.LeaveElement();
    document.LeaveElement();
    platform::files::CAtomicFileWriter writer;
    if (writer.Begin(path) != 0) return;
    writer.Write(document.GetDocumentText());
    writer.Commit();
}

bool CChatHistoryFile::WriteStyleSheet(const std::string& localUser, const std::string (&headers)[5],
                                       bool force) const {
    std::string path;
    if (!GetStyleSheetPath(localUser, path)) return false;
    std::error_code error;
    if (!force && std::filesystem::exists(path, error)) return false;
    static const char* const kEnglish[5] = {">Date<", ">Time<", ">From<", ">To<", ">Message<"};
    std::string text = StyleSheetText();
    for (size_t i = 0; i < 5; ++i) {
        const std::string from = kEnglish[i];
        const std::string to = ">" + CXmlDocument::EncodeText(headers[i]) + "<";
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    platform::files::CAtomicFileWriter writer;
    if (writer.Begin(path) != 0) return false;
    writer.Write(text);
    return writer.Commit() == 0;
}
