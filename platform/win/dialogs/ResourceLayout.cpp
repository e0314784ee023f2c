#include "platform/win/dialogs/ResourceLayout.h"

#include "platform/text/Utf16.h"
#include "platform/win/Resources.h"

namespace platform::win {

namespace {

constexpr uint16_t kMenuEnd = 0x0080;
constexpr DWORD kSetFont = 0x0040;

class LayoutWriter {
public:
    void U16(uint32_t value) {
        m_bytes += static_cast<char>(value & 0xFF);
        m_bytes += static_cast<char>((value >> 8) & 0xFF);
    }
    void U32(uint32_t value) {
        U16(value & 0xFFFF);
        U16(value >> 16);
    }
    void I16(int value) { U16(static_cast<uint16_t>(static_cast<int16_t>(value))); }
    // A zero-terminated UTF-16 string.
    void String(const std::string& text) {
        for (const char16_t unit : platform::text::Utf8ToUtf16(text)) U16(unit);
        U16(0);
    }
    void Counted(const std::string& text) {
        const std::u16string units = platform::text::Utf8ToUtf16(text);
        U16(static_cast<uint32_t>(units.size()));
        for (const char16_t unit : units) U16(unit);
    }
    void Align4() {
        while (m_bytes.size() % 4 != 0) m_bytes += '\0';
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
};

void WriteMenuItems(LayoutWriter& w, const std::vector<MenuTemplateItem>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuTemplateItem& item = items[i];
        const bool popup = !item.items.empty();
        uint32_t flags = (item.flags & 0xFFFF) & ~static_cast<uint32_t>(MF_POPUP);
        if (popup) flags |= MF_POPUP;
        if (i + 1 == items.size()) flags |= kMenuEnd;
        w.U16(flags);
        if (!popup) w.U16(item.id & 0xFFFF);
        w.String(item.flags & MF_SEPARATOR ? std::string() : item.text);
        if (popup) WriteMenuItems(w, item.items);
    }
}

}  // namespace

std::string EncodeDialogTemplate(const DialogTemplate& t) {
    LayoutWriter w;
    w.U16(1);       // version
    w.U16(0xFFFF);  // extended
    w.U32(0);       // help id
    w.U32(t.exStyle);
    w.U32(t.style | kSetFont);
    w.U16(static_cast<uint32_t>(t.items.size()));
    w.I16(t.x);
    w.I16(t.y);
    w.I16(t.cx);
    w.I16(t.cy);
    w.U16(0);  // no menu
    w.U16(0);  // the dialog class
    w.String(t.caption);
    w.U16(8);    // point size
    w.U16(400);  // weight
    w.U16(0);    // italic, character set
    w.String("MS Shell Dlg");
    for (const DialogItem& item : t.items) {
        w.Align4();
        w.U32(0);  // help id
        w.U32(item.exStyle);
        w.U32(item.style);
        w.I16(item.x);
        w.I16(item.y);
        w.I16(item.cx);
        w.I16(item.cy);
        w.U32(static_cast<uint32_t>(item.id));
        w.String(item.className);
        w.String(item.text);
        w.U16(0);  // no creation data
    }
    return w.Bytes();
}

std::string EncodeMenuTemplate(const std::vector<MenuTemplateItem>& items) {
    LayoutWriter w;
    w.U16(0);  // version
    w.U16(0);  // header size
    WriteMenuItems(w, items);
    return w.Bytes();
}

std::string EncodeStringTableBlock(const std::map<uint32_t, std::string>& texts) {
    LayoutWriter w;
    for (uint32_t i = 0; i < 16; ++i) {
        const auto it = texts.find(i);
        w.Counted(it != texts.end() ? it->second : std::string());
    }
    return w.Bytes();
}

void RegisterDialogResource(UINT id, const DialogTemplate& dialogTemplate) {
    RegisterResource(id, kDialogResourceType, EncodeDialogTemplate(dialogTemplate));
}

void RegisterMenuResource(UINT id, const std::vector<MenuTemplateItem>& items) {
    RegisterResource(id, kMenuResourceType, EncodeMenuTemplate(items));
}

void RegisterStringTableResources(const std::map<uint32_t, std::string>& strings) {
    std::map<uint32_t, std::map<uint32_t, std::string>> blocks;
    for (const auto& [id, text] : strings) blocks[id / 16 + 1][id % 16] = text;
    for (const auto& [block, texts] : blocks)
        RegisterResource(block, kStringResourceType, EncodeStringTableBlock(texts));
}

}  // namespace platform::win
