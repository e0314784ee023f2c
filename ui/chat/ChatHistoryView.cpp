#include "ui/chat/ChatHistoryView.h"

#include <dlfcn.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <memory>

#include "chat/ChatHistoryFile.h"
#include "ui/skin/HtmlDraw.h"

namespace ui::chat {

namespace {

using namespace platform::gdi;

// The XSLT library, and the XML library under it, are mapped when the first
// history is shown: a program that shows none keeps neither (nor their
// relocated pages) in memory. Never unloaded.
struct TXslt {
    decltype(&::xmlReadFile) readFile = nullptr;
    decltype(&::xmlReadMemory) readMemory = nullptr;
    decltype(&::xmlFreeDoc) freeDoc = nullptr;
    decltype(&::htmlReadMemory) htmlReadMemory = nullptr;
    decltype(&::xmlDocGetRootElement) rootElement = nullptr;
    decltype(&::xmlGetProp) getProp = nullptr;
    decltype(&::xmlNodeGetContent) nodeContent = nullptr;
    decltype(&::xmlStrcasecmp) strcasecmp = nullptr;
    xmlFreeFunc* freeFunction = nullptr;  // the library's xmlFree variable
    decltype(&::xsltParseStylesheetDoc) parseStylesheet = nullptr;
    decltype(&::xsltFreeStylesheet) freeStylesheet = nullptr;
    decltype(&::xsltNewSecurityPrefs) newPrefs = nullptr;
    decltype(&::xsltFreeSecurityPrefs) freePrefs = nullptr;
    decltype(&::xsltSetSecurityPrefs) setPrefs = nullptr;
    decltype(&::xsltSecurityForbid) forbid = nullptr;
    decltype(&::xsltNewTransformContext) newContext = nullptr;
    decltype(&::xsltSetCtxtSecurityPrefs) setContextPrefs = nullptr;
    decltype(&::xsltApplyStylesheetUser) apply = nullptr;
    decltype(&::xsltFreeTransformContext) freeContext = nullptr;
    decltype(&::xsltSaveResultToString) saveResult = nullptr;

    void Free(void* memory) const { (*freeFunction)(memory); }
};

template <typename TFunction>
bool Take(void* library, const char* name, TFunction& function) {
    function = reinterpret_cast<TFunction>(::dlsym(library, name));
    return function != nullptr;
}

TXslt* LoadXslt() {
    void* const library = ::dlopen("libxslt.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    auto xslt = std::make_unique<TXslt>();
    TXslt& x = *xslt;
    const bool ok =
        Take(library, "xmlReadFile", x.readFile) && Take(library, "xmlReadMemory", x.readMemory) &&
        Take(library, "xmlFreeDoc", x.freeDoc) && Take(library, "htmlReadMemory", x.htmlReadMemory) &&
        Take(library, "xmlDocGetRootElement", x.rootElement) && Take(library, "xmlGetProp", x.getProp) &&
        Take(library, "xmlNodeGetContent", x.nodeContent) && Take(library, "xmlStrcasecmp", x.strcasecmp) &&
        Take(library, "xmlFree", x.freeFunction) && Take(library, "xsltParseStylesheetDoc", x.parseStylesheet) &&
        Take(library, "xsltFreeStylesheet", x.freeStylesheet) && Take(library, "xsltNewSecurityPrefs", x.newPrefs) &&
        Take(library, "xsltFreeSecurityPrefs", x.freePrefs) && Take(library, "xsltSetSecurityPrefs", x.setPrefs) &&
        Take(library, "xsltSecurityForbid", x.forbid) && Take(library, "xsltNewTransformContext", x.newContext) &&
        Take(library, "xsltSetCtxtSecurityPrefs", x.setContextPrefs) &&
        Take(library, "xsltApplyStylesheetUser", x.apply) && Take(library, "xsltFreeTransformContext", x.freeContext) &&
        Take(library, "xsltSaveResultToString", x.saveResult);
    return ok ? xslt.release() : nullptr;
}

// Null when the libraries are missing.
const TXslt* Xslt() {
    static const TXslt* const loaded = LoadXslt();  // never freed: outlives every caller
    return loaded;
}

struct TDocFree {
    void operator()(xmlDoc* doc) const { Xslt()->freeDoc(doc); }
};
struct TStyleFree {
    void operator()(xsltStylesheet* sheet) const { Xslt()->freeStylesheet(sheet); }
};
struct TPrefsFree {
    void operator()(xsltSecurityPrefs* prefs) const { Xslt()->freePrefs(prefs); }
};
using TDoc = std::unique_ptr<xmlDoc, TDocFree>;

// Neither the history nor the style sheet may reach the network or load a
// DTD; entities stay unexpanded.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;

std::string NodeText(const TXslt& x, xmlNode* node) {
    xmlChar* content = x.nodeContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    x.Free(content);
    return text;
}

bool IsNamed(const TXslt& x, const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && x.strcasecmp(node->name, BAD_CAST name) == 0;
}

template <typename TVisit>
void Walk(xmlNode* node, TVisit visit) {
    for (; node; node = node->next) {
        if (!visit(node)) Walk(node->children, visit);
    }
}

// Date and time take what their texts need; From, To and Message share the
// rest in the style sheet's proportions (30, 30, 100).
constexpr int kDateWidth = 88;
constexpr int kTimeWidth = 72;
constexpr int kWeights[3] = {30, 30, 100};
constexpr int kRowHeight = 22;
constexpr int kPadding = 6;
constexpr COLORREF kText = RGB(0x1D, 0x2A, 0x35);
constexpr COLORREF kField = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kStripe = RGB(0xEE, 0xF3, 0xF8);
constexpr COLORREF kHeader = RGB(0xDD, 0xE6, 0xEE);
constexpr COLORREF kBorder = RGB(0xC5, 0xCE, 0xD6);

}  // namespace

bool TransformChatHistory(const std::string& historyPath, const std::string& styleSheetPath, std::string& html,
                          std::string* error) {
    const auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    const TXslt* const x = Xslt();
    if (x == nullptr) return fail("the XSLT library cannot be loaded");
    TDoc sheetDoc(x->readFile(styleSheetPath.c_str(), nullptr, kParseOptions));
    if (!sheetDoc) return fail("the style sheet cannot be read");
    std::unique_ptr<xsltStylesheet, TStyleFree> sheet(x->parseStylesheet(sheetDoc.get()));
    if (!sheet) return fail("the style sheet is not one");
    sheetDoc.release();  // the style sheet owns it now
    // Read leniently: texts an older version stored as they came, or a file
    // cut short, keep the history that is whole.
    std::string historyText;
    if (!ReadChatHistory(historyPath, historyText)) return fail("the history cannot be read");
    TDoc history(x->readMemory(historyText.data(), static_cast<int>(historyText.size()), historyPath.c_str(), nullptr,
                               kParseOptions));
    if (!history) return fail("the history cannot be read");
    std::unique_ptr<xsltSecurityPrefs, TPrefsFree> prefs(x->newPrefs());
    for (const xsltSecurityOption option :
         {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
          XSLT_SECPREF_WRITE_NETWORK})
        x->setPrefs(prefs.get(), option, x->forbid);
    xsltTransformContext* context = x->newContext(sheet.get(), history.get());
    if (!context) return fail("no transform context");
    x->setContextPrefs(prefs.get(), context);
    TDoc result(x->apply(sheet.get(), history.get(), nullptr, nullptr, nullptr, context));
    x->freeContext(context);
    if (!result) return fail("the transform failed");
    xmlChar* bytes = nullptr;
    int length = 0;
    if (x->saveResult(&bytes, &length, result.get(), sheet.get()) != 0) return fail("no result text");
    html.assign(bytes ? reinterpret_cast<const char*>(bytes) : "", static_cast<size_t>(length));
    x->Free(bytes);
    return true;
}

bool ReadChatHistoryTable(const std::string& html, TChatHistoryTable& table) {
    table = {};
    const TXslt* const x = Xslt();
    if (x == nullptr) return false;
    TDoc doc(x->htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                               HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
    if (!doc) return false;
    bool found = false;
    Walk(x->rootElement(doc.get()), [&](xmlNode* node) {
        if (IsNamed(*x, node, "title")) {
            table.title = NodeText(*x, node);
            return true;
        }
        if (!IsNamed(*x, node, "tr")) return false;
        found = true;
        TChatHistoryTable::TRow row;
        bool header = false;
        xmlChar* style = x->getProp(node, BAD_CAST "style");
        row.striped = style != nullptr;
        x->Free(style);
        // Every other cell is a gutter.
        int index = 0;
        for (xmlNode* cell = node->children; cell; cell = cell->next) {
            if (!IsNamed(*x, cell, "td") && !IsNamed(*x, cell, "th")) continue;
            header = header || IsNamed(*x, cell, "th");
            if (index++ % 2 == 0) row.cells.push_back(NodeText(*x, cell));
        }
        if (header)
            table.headers = row.cells;
        else
            table.rows.push_back(std::move(row));
        return true;
    });
    return found;
}

std::string PlainCellText(const std::string& text) {
    // A word joiner after each '<' keeps the renderer from taking a tag.
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '<') out += "\xE2\x81\xA0";
    }
    return out;
}

namespace {

// The cells' left edges and the table's right edge.
struct TColumns {
    int lefts[6];
    CRect Cell(int column, int top, int bottom) const {
        return CRect(lefts[column] + kPadding, top + 4, lefts[column + 1] - kPadding, bottom);
    }
};

TColumns ColumnsOf(const CRect& rect) {
    TColumns columns{{rect.left, rect.left + kDateWidth, rect.left + kDateWidth + kTimeWidth}};
    const int rest = rect.Width() - kDateWidth - kTimeWidth;
    const int total = kWeights[0] + kWeights[1] + kWeights[2];
    for (int i = 0; i < 3; ++i) columns.lefts[i + 3] = columns.lefts[i + 2] + rest * kWeights[i] / total;
    columns.lefts[5] = rect.right;
    return columns;
}

// A row is as high as its tallest cell: a long text wraps in its column.
int RowHeight(CDC& dc, const TColumns& columns, const std::vector<std::string>& cells, CFont* face) {
    ui::controls::CHtmlDraw measure;
    measure.SetFont(face);
    CRect line(0, 0, 1000, 1000);
    measure.Draw(&dc, "W", &line, ui::controls::CHtmlDraw::kMeasure | ui::controls::CHtmlDraw::kSingleLine);
    int extra = 0;
    for (int i = 0; i < 5 && i < static_cast<int>(cells.size()); ++i) {
        ui::controls::CHtmlDraw draw;
        draw.SetFont(face);
        CRect cell = columns.Cell(i, 0, 100000);
        draw.Draw(&dc, PlainCellText(cells[i]), &cell, ui::controls::CHtmlDraw::kMeasure);
        extra = std::max(extra, cell.Height() - line.Height());
    }
    return kRowHeight + extra;
}

int DrawRow(CDC& dc, const CRect& rect, const TColumns& columns, int top, const std::vector<std::string>& cells,
            COLORREF fill, CFont* face) {
    const int height = RowHeight(dc, columns, cells, face);
    dc.FillSolidRect(rect.left, top, rect.Width(), height, fill);
    for (int i = 0; i < 5 && i < static_cast<int>(cells.size()); ++i) {
        ui::controls::CHtmlDraw draw;
        draw.SetFont(face);
        CRect cell = columns.Cell(i, top, top + height);
        draw.Draw(&dc, PlainCellText(cells[i]), &cell, 0);
    }
    return height;
}

}  // namespace

namespace {

// The body font and its bold copy, as the table is drawn.
struct TTableFonts {
    CFont body;
    CFont bold;
    TTableFonts() {
        body.CreatePointFont(90, "DejaVu Sans");
        LOGFONT boldLog;
        body.GetLogFont(&boldLog);
        boldLog.lfWeight = 700;
        bold.CreateFontIndirect(&boldLog);
    }
};

}  // namespace

size_t ChatHistoryRowsShown(CDC& dc, const CRect& rect, const TChatHistoryTable& table) {
    TTableFonts fonts;
    const TColumns columns = ColumnsOf(rect);
    int top = rect.top;
    if (!table.headers.empty()) top += RowHeight(dc, columns, table.headers, &fonts.bold);
    size_t shown = 0;
    for (const auto& row : table.rows) {
        top += RowHeight(dc, columns, row.cells, &fonts.body);
        if (top > rect.bottom) break;
        ++shown;
    }
    return shown;
}

void DrawChatHistory(CDC& dc, const CRect& rect, const TChatHistoryTable& table) {
    dc.FillSolidRect(rect, kField);
    const TColumns columns = ColumnsOf(rect);
    TTableFonts fonts;
    dc.SetTextColor(kText);
    dc.SetBkMode(1);  // transparent

    int top = rect.top;
    if (!table.headers.empty()) {
        top += DrawRow(dc, rect, columns, top, table.headers, kHeader, &fonts.bold);
        CPen line(0, 1, kBorder);
        CPen* old = dc.SelectObject(&line);
        dc.MoveTo(rect.left, top - 1);
        dc.LineTo(rect.right, top - 1);
        dc.SelectObject(old);
    }
    for (const auto& row : table.rows) {
        if (top >= rect.bottom) break;
        top += DrawRow(dc, rect, columns, top, row.cells, row.striped ? kStripe : kField, &fonts.body);
    }
}

}  // namespace ui::chat
