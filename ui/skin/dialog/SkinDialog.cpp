/*
 * Builds a window whose look comes from a skin document. A loader reads the skin text from a
 * package, a resource or a folder and walks its nodes into element records, kept by lower-case id,
 * then does the same for child views. CreateSkinControls turns the records into bitmaps, styled
 * controls and places, and notes the client rectangle as the base for later resizing. Elements the
 * program needs must be registered before a load; the skin itself can add images, browsers and
 * named controls. m_elements holds plain pointers, while m_owned and m_controls own what the
 * dialog made.
 */
#include "ui/skin/dialog/SkinDialog.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/text/Case.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/Control.h"
#include "platform/win/controls/PlainLook.h"
#include "platform/win/controls/Static.h"
#include "ui/skin/GdiImage.h"
#include "ui/skin/HtmlDraw.h"
#include "ui/skin/MsXmlDocument.h"
#include "ui/skin/SkinArchive.h"
#include "ui/skin/SkinBitmap.h"
#include "ui/skin/SkinFiles.h"
#include "ui/skin/SkinImage.h"
#include "ui/skin/SkinXml.h"
#include "ui/skin/dialog/SkinBrowser.h"
#include "ui/skin/dialog/SkinControls.h"

namespace ui::skin {

namespace gdi = platform::gdi;
namespace win = platform::win;
using platform::text::EqualsNoCase;

namespace {

// The key colour of skin pictures: pixels of this colour are made transparent when an offline
// image is drawn, and the same value goes to CSkinImage with each picture.
constexpr COLORREF kMagenta = gdi::RGB(255, 0, 255);
constexpr const char* kSkinFileName = "skin.xml";
// The banner page on the service's client web server.
constexpr const char* kBannerPath = "/banner/banner.aspx?username=&language=&curcy=&balance=&condition=";

// Counts "view" anywhere in the path, not just as a whole step, and steps on by four letters after
// each hit. "skin/view/view" gives 2. The caller must pass a lower-case path, since the search is
// case-sensitive.
size_t CountViews(const std::string& lowerPath) {
    size_t n = 0;
    for (size_t at = lowerPath.find("view"); at != std::string::npos; at = lowerPath.find("view", at + 4)) ++n;
    return n;
}

// GetWindowRect answers in screen coordinates; mapping from the null window to the dialog turns
// them into the dialog's client coordinates, which MoveWindow expects for a child.
CRect WindowRectIn(win::HWND window, win::HWND dialog) {
    gdi::RECT r{};
    win::GetWindowRect(window, &r);
    win::MapWindowPoints(nullptr, dialog, &r);
    return CRect(r);
}

}  // namespace

// Matches names without regard to case and returns -1 for a name outside the table, which
// OnSkinNode takes as "this node names no type". Two names may share a type: "menu" is read as a
// view.
int32_t SkinElementType(const std::string& name) {
    static const std::pair<const char*, int32_t> kNames[] = {
        {"ctrl", kSkinCtrl},
        {"button", kSkinButton},
        {"editbox", kSkinEditBox},
        {"textbox", kSkinTextBox},
        {"combobox", kSkinComboBox},
        {"list", kSkinList},
        {"view", kSkinView},
        {"menu", kSkinView},
        {"image", kSkinImageElement},
        {"hyperlink", kSkinHyperlink},
        {"browser", kSkinBrowser},
        {"progress", kSkinProgress},
        {"slider", kSkinSlider},
        {"static", kSkinStatic},
        {"staticv2", kSkinStaticV2},
        {"comboboxv2", kSkinComboBoxV2},
        {"datetime", kSkinDateTime},
        {"radio", kSkinRadio},
        {"text", kSkinText},
        {"html", kSkinHtml},
        {"offlineimage", kSkinOfflineImage},
        {"countryprefixcombobox", kSkinCountryPrefixComboBox},
        {"check", kSkinCheck},
        {"editboxw", kSkinEditBoxW},
        {"textboxw", kSkinTextBoxW},
    };
    for (const auto& [n, type] : kNames)
        if (EqualsNoCase(name, n)) return type;
    return -1;
}

// ------------------------------------------------------------- records

CSkinDialog::TSkinElement::TSkinElement() { Reset(); }

// Frees what the record itself owns: its loaded bitmaps and, for an image element, the CSkinImage.
// Other windows are left alone, because they belong to m_controls or to whoever registered them.
// The type decides whether window is deleted, so an image record must keep its type for life.
CSkinDialog::TSkinElement::~TSkinElement() {
    for (HBITMAP& b : gdiObjects)
        if (b != nullptr) gdi::DeleteObject(b);
    if (type == kSkinImageElement) delete Image();
}

// Returns the skin's attributes to their defaults but leaves type, window, onlineOnly and
// keptHidden as they are. ResetSkin relies on that to clear a record without losing its control,
// and OnSkinNode relies on the type staying when a node name is unknown.
void CSkinDialog::TSkinElement::Reset() {
    id.clear();
    found = false;
    logo = false;
    bitmap.clear(), pressedBitmap.clear(), disabledBitmap.clear(), tooltip.clear();
    leftRef = topRef = widthRef = heightRef = 0;
    // In places and sizes -1 stands for "not given". CreateSkinControls tests for it, for example
    // to give an image without a width the width of its picture.
    left = top = width = height = -1;
    fontFile.clear();
    fontSize = fontSizePressed = -1;
    fontName.clear();
    bkColor = kColorBtnFace;
    bkMode = 0;
    anchor = 0;
    layoutRect = CRect(-1, -1, -1, -1);
    caption = border = false;
    hyperlink.clear(), text.clear();
    fixText = false;
    hasTextColor1 = hasTextColor2 = hasTextColor3 = hasHoverColor = false;
    textColor1 = textColor2 = textColor3 = kColorWindowText;
    bkColor1 = bkColor2 = kColorWindow;
    selectedTextColor = kColorHighlightText;
    selectedBkColor = kColorHighlight;
    itemHeight = -1;
    gdiObjects.fill(nullptr);  // forgotten, not deleted: they belong to whoever loaded them
    currentRect = CRect();
    orientation = textLocation = horizontalTextMargin = verticalTextMargin = 0;
    handCursor = false;
    imageData.clear();
}

// Refuses a source of another type and then changes nothing, so found stays false and a windowed
// control is hidden by CreateSkinControls. This is why the special call list ids must get the same
// type both when registered and when read from the skin.
bool CSkinDialog::TSkinElement::CopyAttributes(const TSkinElement& s) {
    if (s.type != type) return false;
    logo = false;
    // Marks the element as present in the skin just loaded; BuildFromXml clears the mark before
    // each walk.
    found = true;
    // Everything the skin gives; not the type, window, flags of the
    // registrar, background colour, loaded bitmaps or image data.
    id = s.id;
    logo = s.logo;
    bitmap = s.bitmap, pressedBitmap = s.pressedBitmap, disabledBitmap = s.disabledBitmap, tooltip = s.tooltip;
    leftRef = s.leftRef, topRef = s.topRef, widthRef = s.widthRef, heightRef = s.heightRef;
    left = s.left, top = s.top, width = s.width, height = s.height;
    fontFile = s.fontFile, fontSize = s.fontSize, fontSizePressed = s.fontSizePressed, fontName = s.fontName;
    bkMode = s.bkMode, anchor = s.anchor, layoutRect = s.layoutRect;
    caption = s.caption, border = s.border, hyperlink = s.hyperlink, text = s.text, fixText = s.fixText;
    hasTextColor1 = s.hasTextColor1, hasTextColor2 = s.hasTextColor2, hasTextColor3 = s.hasTextColor3;
    hasHoverColor = s.hasHoverColor;
    textColor1 = s.textColor1, textColor2 = s.textColor2, textColor3 = s.textColor3;
    bkColor1 = s.bkColor1, bkColor2 = s.bkColor2, selectedTextColor = s.selectedTextColor;
    hoverTextColor = s.hoverTextColor, selectedBkColor = s.selectedBkColor, itemHeight = s.itemHeight;
    currentRect = s.currentRect;
    orientation = s.orientation, textLocation = s.textLocation;
    horizontalTextMargin = s.horizontalTextMargin, verticalTextMargin = s.verticalTextMargin;
    handCursor = s.handCursor;
    return true;
}

TCoordinates CSkinDialog::TSkinElement::Coordinates() const {
    return TCoordinates{left, top, width, height, leftRef, topRef, widthRef, heightRef};
}

// Gives the element's window, or null for an image, whose pointer is a CSkinImage and no window. A
// view goes through ChildView, so its pointer is first cast back to CSkinDialog, as AddChildView
// stored it, and then converted to its base class.
win::CWindow* CSkinDialog::TSkinElement::Window() const {
    if (window == nullptr || type == kSkinImageElement) return nullptr;
    if (type == kSkinView) return ChildView();
    return static_cast<win::CWindow*>(window);
}

CSkinImage* CSkinDialog::TSkinElement::Image() const {
    return type == kSkinImageElement ? static_cast<CSkinImage*>(window) : nullptr;
}

CSkinDialog* CSkinDialog::TSkinElement::ChildView() const {
    return type == kSkinView ? static_cast<CSkinDialog*>(window) : nullptr;
}

// ------------------------------------------------------------- dialog

namespace {

std::mutex g_bannerSourceLock;
TBannerSource g_bannerSource;  // guarded by g_bannerSourceLock

// Returns a copy made under the lock, so the caller can read its fields after the lock is
// released.
TBannerSource ProgramBannerSource() {
    const std::lock_guard<std::mutex> hold(g_bannerSourceLock);
    return g_bannerSource;
}

}  // namespace

// Puts in the new source and hands back the former one, so a caller can restore it later. Dialogs
// that already exist keep the values their constructor copied; SetBannerSource changes a single
// dialog.
TBannerSource SetProgramBannerSource(TBannerSource source) {
    const std::lock_guard<std::mutex> hold(g_bannerSourceLock);
    return std::exchange(g_bannerSource, std::move(source));
}

CSkinDialog::CSkinDialog(bool hasStatusBar)
    : CTavWnd(true), m_imageList(std::make_unique<CSkinImageV2List>()), m_hasStatusBar(hasStatusBar) {
    m_hollowBrush.CreateHollowBrush();
    const TBannerSource banner = ProgramBannerSource();
    // The fetcher is kept as a plain pointer and not owned here, so it must stay valid for as long
    // as this dialog may still make browsers from it.
    m_bannerFetcher = banner.fetcher;
    m_clientUrl = banner.clientUrl;
}

// Controls go first, while the dialog object is still whole; the background bitmap is not part of
// any record and is deleted separately.
CSkinDialog::~CSkinDialog() {
    ForgetSkinElements();
    if (m_bkBitmap != nullptr) gdi::DeleteObject(m_bkBitmap);
}

// Takes the dialog back to having no elements. Windows are destroyed before the objects that wrap
// them, and the plain pointers in m_images and m_elements are dropped before m_owned deletes the
// records they point to. Windows the program registered itself, child views among them, are not
// destroyed. The emptied layout rectangle makes RepositionControls leave the elements alone until
// the next CreateSkinControls.
void CSkinDialog::ForgetSkinElements() {
    for (auto& control : m_controls)
        if (control->m_hWnd != nullptr && win::IsWindow(control->m_hWnd)) control->DestroyWindow();
    m_controls.clear();
    m_images.clear();
    m_elements.clear();
    m_owned.clear();
    m_skinNamed.clear();
    m_nextNamedControlId = kFirstSkinNamedControlId;
    m_layoutClientRect = CRect();
}

// The entry point for registered records: it lowers the id, so "Credits" and "credits" are the
// same element, and refuses an empty or already used id with null. The table does not take
// ownership. A caller that gets null back still has to dispose of its record.
CSkinDialog::TSkinElement* CSkinDialog::Enter(TSkinElement* record) {
    const std::string key = SkinLower(record->id);
    if (key.empty() || m_elements.count(key) != 0) return nullptr;
    record->id = key;
    m_elements.emplace(key, record);
    return record;
}

// Registers a record the caller owns, with no window, so that its bitmap is loaded for the caller
// to draw. The record must outlive its entry in m_elements, since the dialog stores just the
// pointer and writes to it during loading and CreateSkinControls.
CSkinDialog::TSkinElement* CSkinDialog::AddElement(const std::string& id, TSkinElement* record) {
    if (record == nullptr) return nullptr;
    record->type = kSkinCtrl;
    record->id = id;
    record->window = nullptr;
    return Enter(record);
}

// Registers a window the program made itself. Types outside the list give null: standard controls
// come through AttachSkinControl, child views through AddChildView. The record is owned here, the
// window is not.
CSkinDialog::TSkinElement* CSkinDialog::AddSkinElement(int32_t type, const std::string& id, win::CWindow* window) {
    switch (type) {
        case kSkinCtrl:
        case kSkinContactList:
        case kSkinActiveCallList:
        case kSkinCallHistoryList:
        case kSkinText:
        case kSkinHtml:
        case kSkinWindow:
            break;
        default:
            return nullptr;
    }
    auto record = std::make_unique<TSkinElement>();
    record->type = type;
    record->id = id;
    record->window = window;
    // On refusal the unique_ptr deletes the record as the function returns, so nothing is left
    // half registered.
    if (Enter(record.get()) == nullptr) return nullptr;
    m_owned.push_back(std::move(record));
    return m_owned.back().get();
}

// Registers another skin dialog as a view inside this one; the child stays owned by the caller.
// Its id and depth tell it which part of the skin document is its own.
CSkinDialog::TSkinElement* CSkinDialog::AddChildView(const std::string& id, CSkinDialog* child) {
    if (child == nullptr) return nullptr;
    auto record = std::make_unique<TSkinElement>();
    record->type = kSkinView;
    record->id = id;
    record->window = child;
    if (Enter(record.get()) == nullptr) return nullptr;
    child->SetViewId(SkinLower(id));
    // The depth is taken from the parent once, at this moment, so nested views must be added from
    // the outside in. With the outer dialog at 0, its child gets 1 and a view added to that child
    // afterwards gets 2.
    child->m_viewDepth = m_viewDepth + 1;
    m_owned.push_back(std::move(record));
    return m_owned.back().get();
}

namespace {

// The dialog's child with the control id (made as a standard control or
// given the id as a dialog item).
win::HWND FindTemplateControl(win::HWND dialog, int controlId) {
    // The quick lookup by dialog item comes first; the walk over the child windows is for a
    // control that GetDlgItem does not find but whose control id matches.
    if (win::HWND item = win::GetDlgItem(dialog, controlId)) return item;
    for (win::HWND child : win::GetChildWindows(dialog))
        if (win::GetControlId(child) == controlId) return child;
    return nullptr;
}

}  // namespace

// Replaces the template control with the given id by a skinned one that takes over its style,
// place, text and id. Without a template control it goes on only for a type whose table row has
// ownWindow set. Null means nothing was registered, and the failures up to and including the
// making of the control leave the template control in place.
CSkinDialog::TSkinElement* CSkinDialog::AttachSkinControl(int32_t type, const std::string& id, int controlId) {
    const std::string key = SkinLower(id);
    if (key.empty() || m_elements.count(key) != 0 || m_hWnd == nullptr) return nullptr;
    // These two ids turn a plain list into a call list type. CommitElement makes the same change
    // on the reading side, because CopyAttributes accepts attributes for an equal type only.
    if (type == kSkinList && key == "activecalllist") type = kSkinActiveCallList;
    if (type == kSkinList && key == "calllist1") type = kSkinCallHistoryList;
    // The dialog's own text and HTML windows come with AddSkinElement.
    if (type == kSkinText || type == kSkinHtml) return nullptr;
    const TSkinControlType* row = FindSkinControlType(type);
    const win::HWND templateControl = FindTemplateControl(m_hWnd, controlId);
    if (row == nullptr || (templateControl == nullptr && !row->ownWindow)) return nullptr;
    TTemplateControl t;
    if (templateControl != nullptr) {
        // Everything wanted from the template control is read now, because its window is destroyed
        // once the new control exists.
        t.style = win::GetWindowStyle(templateControl);
        t.exStyle = win::GetWindowExStyle(templateControl);
        t.rect = WindowRectIn(templateControl, m_hWnd);
        t.text = win::GetWindowText(templateControl);
    }
    t.parent = m_hWnd;
    t.id = controlId;
    std::unique_ptr<win::CWindow> control = row->make(t);
    if (!control) return nullptr;
    if (templateControl != nullptr) win::DestroyWindow(templateControl);
    win::SetDlgCtrlID(control->m_hWnd, controlId);
    auto record = std::make_unique<TSkinElement>();
    record->type = type;
    record->id = key;
    record->window = control.get();
    if (Enter(record.get()) == nullptr) {
        // The control is not in m_controls yet, so ForgetSkinElements would not find it; its
        // window has to be closed here.
        control->DestroyWindow();
        return nullptr;
    }
    m_controls.push_back(std::move(control));
    m_owned.push_back(std::move(record));
    return m_owned.back().get();
}

// Null can mean an unknown id, an image element or an element without a window. For a view it
// returns the child dialog.
win::CWindow* CSkinDialog::GetSkinControl(const std::string& id) const {
    const auto it = m_elements.find(SkinLower(id));
    return it == m_elements.end() ? nullptr : it->second->Window();
}

bool CSkinDialog::FindSkinElement(const std::string& id, TSkinElement** record) const {
    const auto it = m_elements.find(SkinLower(id));
    if (it == m_elements.end()) return false;
    if (record != nullptr) *record = it->second;
    return true;
}

TCoordinates CSkinDialog::GetViewCoordinates() const { return m_view; }

// Zero unless a status bar was asked for and its window exists, so callers can add the result to a
// height without a test of their own.
int CSkinDialog::GetStatusBarHeight() const {
    if (!m_hasStatusBar || !m_statusBar || m_statusBar->m_hWnd == nullptr) return 0;
    gdi::RECT r{};
    win::GetClientRect(m_statusBar->m_hWnd, &r);
    return r.bottom - r.top;
}

// ------------------------------------------------------------- loading

void CSkinDialog::SetBannerSource(IBannerFetcher* fetcher, const std::string& clientUrl) {
    m_bannerFetcher = fetcher;
    m_clientUrl = clientUrl;
}

// Makes a browser element for an id the skin names. Without a fetcher or a window there is no
// element, and the skin's browser is passed over. The caller must have checked that the id is
// free, since emplace does not replace an existing entry. The empty rectangle is provisional;
// CreateSkinControls moves the browser and starts its page.
void CSkinDialog::MakeBrowser(const std::string& id) {
    if (m_bannerFetcher == nullptr || m_hWnd == nullptr) return;
    auto browser = std::make_unique<CSkinBrowser>(*m_bannerFetcher);
    if (!browser->Create(gdi::RECT{0, 0, 0, 0}, m_hWnd)) return;
    auto record = std::make_unique<TSkinElement>();
    record->type = kSkinBrowser;
    record->id = id;
    record->window = browser.get();
    m_elements.emplace(id, record.get());
    m_owned.push_back(std::move(record));
    m_controls.push_back(std::move(browser));
}

// Clears what the last skin gave, but keeps the elements with their types and windows, so the same
// controls can take the next skin.
void CSkinDialog::ResetSkin() {
    m_view = TCoordinates{};
    if (m_bkBitmap != nullptr) gdi::DeleteObject(m_bkBitmap);
    m_bkBitmap = nullptr;
    for (auto& [id, record] : m_elements) {
        (void)id;
        record->Reset();
        record->id = id;  // the table's key stays the record's id
    }
}

// The package must be open on entry and is closed once the skin text and the CSkinXml data have
// been taken from it. Pictures are read later by ReadSkinFileBytes, which opens the package again
// from the remembered source.
bool CSkinDialog::BuildFromPackage(CSkinArchive& package, uint8_t passThrough) {
    std::string text;
    if (!ReadPackageSkinText(package, text)) return false;
    CSkinXml::GetInstance().LoadFromArchive(text, package);
    package.Close();
    CMsXmlDocument document;
    if (!document.LoadXml(text)) return false;
    m_passThrough = passThrough;
    return BuildFromXml(document);
}

// The attributes are cleared before the package is opened, so a load that fails leaves the
// elements registered but without skin attributes. The source and path are set before building,
// because BuildFromXml passes them on to child views, and are put back on failure.
bool CSkinDialog::LoadSkinFromFile(const std::string& path, uint8_t passThrough) {
    ResetSkin();
    CSkinArchive package;
    if (!package.OpenFile(path)) return false;
    const int32_t source = m_skinSource;
    const std::string oldPath = m_skinPath;
    m_skinSource = 1;
    m_skinPath = path;
    if (BuildFromPackage(package, passThrough)) return true;
    m_skinSource = source;
    m_skinPath = oldPath;
    return false;
}

// Works like LoadSkinFromFile with the program's own resource as the package. Source 3 together
// with the resource id lets ReadSkinFileBytes find the same bytes again for each picture.
bool CSkinDialog::LoadSkinFromResource(uint32_t resourceId, uint8_t passThrough) {
    ResetSkin();
    std::string_view bytes;
    CSkinArchive package;
    if (!FindSkinResource(resourceId, &bytes) || !package.OpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size())))
        return false;
    const int32_t source = m_skinSource;
    const int32_t oldId = m_skinResourceId;
    m_skinSource = 3;
    m_skinResourceId = static_cast<int32_t>(resourceId);
    if (BuildFromPackage(package, passThrough)) return true;
    m_skinSource = source;
    m_skinResourceId = oldId;
    return false;
}

// Loads an unpacked skin. The source and folder are stored only after the document has parsed, so
// no restoring is needed when reading or parsing fails. The size limit is the one for items in an
// archive.
bool CSkinDialog::LoadSkinFromFolder(const std::string& folder, uint8_t passThrough) {
    ResetSkin();
    const std::string path = folder + "/" + kSkinFileName;
    std::string text;
    if (folder.empty() || !ReadSkinFile(path, CSkinArchive::kMaxItemSize, text)) return false;
    CSkinXml::GetInstance().LoadFromFolder(folder, text);
    CMsXmlDocument document;
    if (!document.LoadXml(text)) return false;
    m_skinSource = 2;
    m_skinPath = folder;
    m_passThrough = passThrough;
    return BuildFromXml(document);
}

// What the static callback needs to get back to the dialog and the element being collected. It
// lives on the stack of BuildFromXml, so the pointer is good during the walk and not after it.
struct WalkContext {
    CSkinDialog* dialog;
    CSkinDialog::TSkinElement* work;
};

void CSkinDialog::SkinNodeCallback(void* userData, int32_t event, std::string path, std::string nodeName,
                                   std::string parentId, std::string attributeName, std::string attributeValue,
                                   uint8_t /*passThrough*/) {
    auto* context = static_cast<WalkContext*>(userData);
    context->dialog->OnSkinNode(*context->work, event, path, nodeName, parentId, attributeName, attributeValue);
}

// Fills this view's records from the document, then lets each child view walk the same document
// for itself. A child gets the source, path and resource id first, because it loads its own
// pictures later. Elements that the walk does not meet keep found as false.
bool CSkinDialog::BuildFromXml(CMsXmlDocument& document) {
    for (auto& [id, record] : m_elements) (void)id, record->found = false;
    TSkinElement work;
    work.type = -1;  // no element yet: the root's attributes are not looked at
    WalkContext context{this, &work};
    document.Walk(&context, &CSkinDialog::SkinNodeCallback, m_passThrough);
    for (auto& [id, record] : m_elements) {
        (void)id;
        if (CSkinDialog* child = record->ChildView()) {
            child->m_skinSource = m_skinSource;
            child->m_skinPath = m_skinPath;
            child->m_skinResourceId = m_skinResourceId;
            child->m_passThrough = m_passThrough;
            child->BuildFromXml(document);
        }
    }
    return true;
}

// Files the collected attributes where they belong: in the dialog's own fields when the id is this
// view's, otherwise in the registered record with that id. An element without an id or with an
// unregistered id is dropped.
void CSkinDialog::CommitElement(TSkinElement& work) {
    if (work.id.empty()) return;
    if (EqualsNoCase(work.id, m_viewId)) {
        m_view = work.Coordinates();
        m_bkBitmapName = work.bitmap;
        m_bkColor = work.bkColor;
        // One skin value serves as both background and mask colour; "maskcolor" and "bkcolor"
        // write the same field, so the one read last counts.
        m_maskColor = work.bkColor;
        m_bkMode = work.bkMode;
        m_caption = work.caption;
        return;
    }
    const auto it = m_elements.find(SkinLower(work.id));
    if (it == m_elements.end()) return;
    if (work.id == "activecalllist") work.type = kSkinActiveCallList;
    if (work.id == "calllist1") work.type = kSkinCallHistoryList;
    it->second->CopyAttributes(work);
}

// Receives the walk's events one at a time. A node's attributes follow its start, so an element is
// complete only when the next node starts or the document ends; that is when it is committed and
// work is cleared for the next one. New elements are made as soon as the id is read, so the commit
// finds them in the table.
void CSkinDialog::OnSkinNode(TSkinElement& work, int32_t event, const std::string& path, const std::string& nodeName,
                             const std::string& parentId, const std::string& attributeName,
                             const std::string& attributeValue) {
    if (event == CMsXmlDocument::kNodeStart || event == CMsXmlDocument::kEndOfDocument) {
        CommitElement(work);
        work.Reset();
        if (event == CMsXmlDocument::kNodeStart) {
            const int32_t type = SkinElementType(nodeName);
            // An unknown name leaves the former node's type in work, since Reset does not touch
            // it. m_nodeNamesType remembers this, so that no control is made from an inherited
            // type.
            if (type >= 0) work.type = type;
            m_nodeNamesType = type >= 0;
        }
        return;
    }
    if (event != CMsXmlDocument::kAttribute) return;
    const std::string value = SkinLower(attributeValue);
    // This looks at the value of whichever attribute is being read and overrides the type the node
    // name gave.
    if (value == "contactlist") work.type = kSkinContactList;
    // Depth counts from zero: a path holding "view" once gives 0, the outermost view, and twice
    // gives 1. Attributes from other depths are skipped, except for view elements, whose
    // attributes the surrounding dialog also needs.
    const int depth = static_cast<int>(CountViews(SkinLower(path))) - 1;
    if (depth != m_viewDepth && work.type != kSkinView) return;
    StoreAttribute(work, SkinLower(attributeName), value, attributeValue);
    if (SkinLower(attributeName) != "id") return;
    work.id = value;
    // Only a direct child of this view with a usable, new id makes an element here. Ids beginning
    // with '#' make none, and an id already registered just receives its attributes at the next
    // commit.
    if (!EqualsNoCase(parentId, m_viewId) || value.empty() || value[0] == '#' || m_elements.count(value) != 0) return;
    if (work.type == kSkinImageElement) {
        auto record = std::make_unique<TSkinElement>();
        record->type = kSkinImageElement;
        record->id = value;
        // The record owns this image and deletes it in its destructor; the type set above is what
        // makes that happen.
        record->window = new CSkinImage(this);
        m_elements.emplace(value, record.get());
        // Images are also listed on their own, so DrawImages need not pass over the other elements
        // at each paint.
        m_images.emplace(value, record.get());
        m_owned.push_back(std::move(record));
    } else if (work.type == kSkinBrowser) {
        MakeBrowser(value);
    } else if (work.type == kSkinOfflineImage) {
        auto record = std::make_unique<TSkinElement>();
        record->type = kSkinOfflineImage;
        record->id = value;
        m_elements.emplace(value, record.get());
        m_owned.push_back(std::move(record));
    } else if (m_nodeNamesType && value != "activecalllist" && value != "calllist1") {
        // Only an element whose own name gives its type makes a control.
        MakeNamedControl(work.type, value);
    }
}

// Depth 0 gives "skin/view" and depth 1 gives "skin/view/view".
std::string CSkinDialog::ViewPath() const {
    std::string path = "skin";
    for (int32_t depth = 0; depth <= m_viewDepth; ++depth) path += "/view";
    return path;
}

// Makes a control for an element the skin names and the program did not register. The limit counts
// m_skinNamed, which ForgetSkinElements empties, so controls from earlier loads count too. The
// caller has already checked that the id is new.
void CSkinDialog::MakeNamedControl(int32_t type, const std::string& id) {
    // A skin naming thousands of controls gets the first ones.
    if (m_hWnd == nullptr || m_skinNamed.size() >= kMaxSkinNamedControls) return;
    std::unique_ptr<win::CWindow> control = MakeSkinNamedControl(type, m_hWnd, m_nextNamedControlId);
    if (!control) return;
    // A number is used up only when a control was really made, so a type that yields none leaves
    // no gap in the control ids.
    ++m_nextNamedControlId;
    auto record = std::make_unique<TSkinElement>();
    record->type = type;
    record->id = id;
    record->window = control.get();
    m_elements.emplace(id, record.get());
    // This mark sets skin-made controls apart later: they get their text through
    // ApplySkinNamedText, and a credit text among them takes its place from the skin.
    m_skinNamed.insert(id);
    m_owned.push_back(std::move(record));
    m_controls.push_back(std::move(control));
}

// Puts one attribute into the work record. Name and value arrive in lower case, file names
// included; asWritten keeps the original letters and is used for "text", which the user reads.
// Several names can stand for one field, and when they occur together the last one read wins.
// Unknown names are ignored.
void CSkinDialog::StoreAttribute(TSkinElement& w, const std::string& n, const std::string& v,
                                 const std::string& asWritten) {
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (n == name) return true;
        return false;
    };
    // In GDI a negative font height asks for character height instead of cell height, so both "12"
    // and "-12" become -12, and 0 stays 0.
    auto fontHeight = [](const std::string& text) {
        const int size = SkinAtoi(text);
        return size > 0 ? -size : size;
    };
    if (n == "id") {
        w.id = v;
    } else if (n == "left") {
        ParseCoordinate(v, w.left, w.leftRef);
    } else if (n == "top") {
        ParseCoordinate(v, w.top, w.topRef);
    } else if (n == "width") {
        ParseCoordinate(v, w.width, w.widthRef);
    } else if (n == "height") {
        ParseCoordinate(v, w.height, w.heightRef);
    } else if (n == "right") {
        // The right edge is turned into a width with the left read so far, so "left" has to come
        // before "right" in the element. With left 10 and an offset of 110 the width is 100. The
        // edge's reference goes into leftRef. "bottom" works the same way with top.
        int offset = 0;
        ParseCoordinate(v, offset, w.leftRef);
        w.width = offset - w.left;
    } else if (n == "bottom") {
        int offset = 0;
        ParseCoordinate(v, offset, w.topRef);
        w.height = offset - w.top;
    } else if (n == "anchor") {
        w.anchor = ParseAnchorWords(v);
    } else if (n == "bkmode") {
        w.bkMode = ParseBkModeWords(v);
    } else if (n == "maskcolor") {
        ParseSkinColor(v, w.bkColor);
    } else if (is({"bitmap", "image", "normal"})) {
        w.bitmap = v;
    } else if (n == "pressed") {
        w.pressedBitmap = v;
    } else if (n == "disabled") {
        w.disabledBitmap = v;
    } else if (n == "tooltip") {
        w.tooltip = v;
    } else if (n == "orientation") {
        ParseOrientation(v, w.orientation);
    } else if (n == "bkcolor") {
        // A valid background colour also sets both partial colours, so "bkcolor1" or "bkcolor2"
        // must come after it to differ. A value that does not parse leaves those two alone.
        if (ParseSkinColor(v, w.bkColor)) w.bkColor1 = w.bkColor2 = w.bkColor;
    } else if (n == "bkcolor1") {
        ParseSkinColor(v, w.bkColor1);
    } else if (is({"bkcolor2", "bordercolor"})) {
        ParseSkinColor(v, w.bkColor2);
    } else if (is({"fontfile", "ff"})) {
        w.fontFile = v;
    } else if (is({"fontname", "fn"})) {
        w.fontName = v;
    } else if (is({"fontsize", "fs"})) {
        w.fontSize = fontHeight(v);
    } else if (is({"fontsizepressed", "fzp"})) {
        w.fontSizePressed = fontHeight(v);
    } else if (is({"textlocation", "tl"})) {
        ParseTextLocation(v, w.textLocation);
    } else if (is({"horizontaltextmargin", "htm"})) {
        w.horizontalTextMargin = SkinAtoi(v);
    } else if (is({"verticaltextmargin", "vtm"})) {
        w.verticalTextMargin = SkinAtoi(v);
    } else if (is({"textcolor", "tc"})) {
        // The flag holds whether the colour parsed, so a later unreadable value takes it back to
        // false. The one attribute fills the first and second text colour; either can be
        // overridden by its own attribute afterwards.
        w.hasTextColor1 = ParseSkinColor(v, w.textColor1);
        w.hasTextColor2 = ParseSkinColor(v, w.textColor2);
    } else if (is({"color1", "textcolor1"})) {
        w.hasTextColor1 = ParseSkinColor(v, w.textColor1);
    } else if (is({"color2", "textcolor2", "textcolorpressed"})) {
        w.hasTextColor2 = ParseSkinColor(v, w.textColor2);
    } else if (n == "color3") {
        w.hasTextColor3 = ParseSkinColor(v, w.textColor3);
    } else if (is({"selectedtextcolor", "textcolorselected"})) {
        ParseSkinColor(v, w.selectedTextColor);
    } else if (is({"textcolorhover", "hovertextcolor"})) {
        w.hasHoverColor = ParseSkinColor(v, w.hoverTextColor);
    } else if (n == "selectedbkcolor") {
        ParseSkinColor(v, w.selectedBkColor);
    } else if (n == "itemheight") {
        w.itemHeight = SkinAtoi(v);
    } else if (n == "caption") {
        w.caption = ParseDialogBool(v);
    } else if (n == "border") {
        w.border = ParseDialogBool(v);
    } else if (n == "hyperlink") {
        w.hyperlink = v;
    } else if (n == "text") {
        w.text = asWritten;
    } else if (n == "fixtext") {
        w.fixText = ParseDialogBool(v);
    } else if (n == "cursor") {
        w.handCursor = v == "hand";
    } else if (n == "logo") {
        w.logo = ParseDialogBool(v);
    }
}

// ------------------------------------------------------------- placing

bool CSkinDialog::ReadSkinFileBytes(const std::string& name, std::string& bytes) {
    if (name.empty()) return false;
    // Source 1 is a package file, 3 a package in the program's resources and 2 a folder. With none
    // of them set, before a successful load, nothing can be read. The package is opened anew for
    // each item, so none is held open between calls.
    if (m_skinSource == 1 || m_skinSource == 3) {
        CSkinArchive package;
        bool open = false;
        if (m_skinSource == 1) {
            open = package.OpenFile(m_skinPath);
        } else {
            std::string_view image;
            open = FindSkinResource(static_cast<uint32_t>(m_skinResourceId), &image) &&
                   package.OpenMemory(image.data(), static_cast<uint32_t>(image.size()));
        }
        return open && package.ReadItem(g_skinPackageFolder + name, bytes);
    }
    if (m_skinSource == 2) {
        std::string path;
        return ResolveSkinFile(m_skinPath, name, path) && ReadSkinFile(path, CSkinArchive::kMaxItemSize, bytes);
    }
    return false;
}

// Changes the picture of one image element while the skin stays loaded. The new picture is loaded
// before the old one is touched, so an unknown id, an element that is no image or an unreadable
// file leaves the display as it was.
bool CSkinDialog::SetSkinImagePicture(const std::string& id, const std::string& file) {
    TSkinElement* element = nullptr;
    if (!FindSkinElement(id, &element) || element == nullptr || element->Image() == nullptr) return false;
    HBITMAP picture = LoadSkinBitmap(file);
    if (picture == nullptr) return false;
    element->Image()->Reset(picture, kMagenta);
    element->Image()->SetImageFile(file);
    // The handle is deleted straight after the call, so CSkinImage::Reset has to take what it
    // needs from the bitmap and must not keep the handle.
    gdi::DeleteObject(picture);
    const gdi::RECT area = element->layoutRect;
    win::InvalidateRect(m_hWnd, &area, 0);
    return true;
}

// Returns a new bitmap that the caller must delete, or null when the name is empty, the file
// cannot be read or the picture cannot be decoded.
HBITMAP CSkinDialog::LoadSkinBitmap(const std::string& name) {
    std::string bytes;
    gdi::DecodedImage decoded;
    if (!ReadSkinFileBytes(name, bytes) || !DecodeSkinImage(name, bytes, &decoded, nullptr)) return nullptr;
    return PictureFromDecoded(decoded);
}

// True when at least one font was added from the file. Files above the size limit are refused
// before their bytes reach the font loader.
bool CSkinDialog::RegisterFontFile(const TSkinElement& record) {
    std::string bytes;
    if (record.fontFile.empty() || !ReadSkinFileBytes(record.fontFile, bytes) || bytes.size() > kMaxSkinFontBytes)
        return false;
    return gdi::AddFontMemResource(bytes.data(), bytes.size()) > 0;
}

// The three credit texts. Resizing keeps their left and right edges, and CenterCreditButtons then
// lines them up by content width.
bool CSkinDialog::IsFixedWidthElement(const TSkinElement& record) {
    return EqualsNoCase(record.id, "credits") || EqualsNoCase(record.id, "freedays") ||
           EqualsNoCase(record.id, "buycredit");
}

bool CSkinDialog::LoadSkinPicture(const std::string& name, ui::controls::CGdiImage& image) {
    if (name.empty()) return false;
    // A picture already decoded in this round is copied instead of read again. The table is filled
    // only while CreateSkinControls holds a scope; at other times each call decodes its own.
    if (const auto decoded = m_pictures.find(name); decoded != m_pictures.end())
        return image.CopyFrom(*decoded->second);
    std::string bytes;
    gdi::DecodedImage decoded;
    // Checked by decoding once; the pixels are made again when first drawn.
    if (!ReadSkinItem(name, bytes) || !DecodeSkinImage(name, bytes, &decoded, nullptr) ||
        !image.LoadFromEncoded(name, std::move(bytes), decoded, &RedecodeSkinPicture))
        return false;
    if (m_pictureScopes > 0) m_pictures.emplace(name, std::make_unique<ui::controls::CGdiImage>(image));
    return true;
}

// Applies the loaded records to the screen, in an order that matters: window shape and frame
// first, then the view's own place, then the status bar, and the elements last, because their
// places depend on the final client size. It can run again after another load; the old bitmaps are
// replaced.
void CSkinDialog::CreateSkinControls(int /*unused*/) {
    // The pictures several controls name are decoded once while they are
    // made, and kept by those controls only.
    struct CPictureScope {
        explicit CPictureScope(CSkinDialog& dialog) : m_dialog(dialog) { ++m_dialog.m_pictureScopes; }
        ~CPictureScope() {
            // The counter lets scopes on the same dialog nest; the pictures are dropped when the
            // outermost one ends.
            if (--m_dialog.m_pictureScopes == 0) m_dialog.m_pictures.clear();
        }
        CPictureScope(const CPictureScope&) = delete;
        CPictureScope& operator=(const CPictureScope&) = delete;
        CSkinDialog& m_dialog;
    } pictureScope(*this);
    // The background bitmap, and the window's shape for a masked view.
    if (m_bkBitmap != nullptr) gdi::DeleteObject(m_bkBitmap);
    m_bkBitmap = LoadSkinBitmap(m_bkBitmapName);
    if (m_bkBitmap != nullptr && m_hWnd != nullptr) {
        // In mask mode the window takes the outline and the size of the bitmap; its top left
        // corner stays where it is.
        if (m_bkMode == kBkMask) {
            gdi::HRGN region = BitmapToRegion(m_bkBitmap, m_maskColor, 0);
            if (region != nullptr) {
                win::SetWindowRgn(m_hWnd, region, 1);
                gdi::BITMAP info;
                gdi::GetBitmapInfo(m_bkBitmap, &info);
                gdi::RECT r{};
                win::GetWindowRect(m_hWnd, &r);
                // MoveWindow places a child relative to its parent, so the screen rectangle is
                // mapped first. A window without a parent keeps screen coordinates.
                if (win::HWND parent = win::GetParent(m_hWnd)) win::MapWindowPoints(nullptr, parent, &r);
                win::MoveWindow(m_hWnd, r.left, r.top, info.bmWidth, info.bmHeight, 1);
            }
        } else if (m_appliedBkMode == kBkMask) {
            // Leaving mask mode takes the old outline away, otherwise the window would stay cut to
            // the former skin's shape.
            win::SetWindowRgn(m_hWnd, nullptr, 1);
        }
        m_appliedBkMode = m_bkMode;
    }
    if (m_hWnd == nullptr) return;
    // The frame is settled before the client area is measured below, since the title and border
    // can change its size.
    ApplyViewFrame();

    const int extra = GetStatusBarHeight();
    gdi::RECT current{};
    win::GetWindowRect(m_hWnd, &current);
    const win::HWND parentWindow = win::GetParent(m_hWnd);
    if (parentWindow != nullptr) win::MapWindowPoints(nullptr, parentWindow, &current);
    // The bitmap has already set the size here, so the skin contributes only a position, and only
    // when both left and top are given.
    if (m_bkMode == kBkMask) {
        if (m_view.left != -1 && m_view.top != -1)
            win::MoveWindow(m_hWnd, m_view.left, m_view.top, current.right - current.left, current.bottom - current.top,
                            1);
    } else {
        gdi::RECT parent{};
        if (parentWindow != nullptr) win::GetClientRect(parentWindow, &parent);
        // The resolved numbers are stored back in m_view, so OnGetMinMaxInfo later works with the
        // resolved size instead of the skin's references.
        m_view = ResolveViewCoordinates(m_view, CRect(parent));
        const TCoordinates& v = m_view;
        // A place is used only as a pair, left with top, and a size only as width with height.
        // With 10, 20, 300 and -1 the window moves to 10, 20 and keeps its current size. The
        // status bar's height is added to the skin's height, so the view itself keeps the room it
        // asked for.
        if (v.left != -1 && v.top != -1 && v.width != -1 && v.height != -1)
            win::MoveWindow(m_hWnd, v.left, v.top, v.width, v.height + extra, 1);
        else if (v.left != -1 && v.top != -1)
            win::MoveWindow(m_hWnd, v.left, v.top, current.right - current.left, current.bottom - current.top, 1);
        else if (v.width != -1 && v.height != -1)
            win::MoveWindow(m_hWnd, current.left, current.top, v.width, v.height + extra, 1);
    }
    if (m_hasStatusBar && m_statusBar && m_statusBar->m_hWnd != nullptr) {
        gdi::RECT client{};
        win::GetClientRect(m_hWnd, &client);
        win::MoveWindow(m_statusBar->m_hWnd, 0, client.bottom - kStatusBarHeight, client.right, kStatusBarHeight, 1);
    }

    gdi::RECT clientRect{};
    win::GetClientRect(m_hWnd, &clientRect);
    const CRect client(clientRect);
    // Taken after the window has its final size. RepositionControls and CalcAnchoredRect measure
    // later size changes against this rectangle and the layoutRect values recorded below.
    m_layoutClientRect = client;
    const int s = GetStatusBarHeight();
    for (auto& [id, recordPointer] : m_elements) {
        (void)id;
        TSkinElement& record = *recordPointer;
        // A child view is hidden while it is laid out, and its own call sets its place and its
        // controls; that is why the switch below has nothing to do for a view. Showing it again is
        // left to other code.
        if (CSkinDialog* child = record.ChildView()) {
            if (child->m_hWnd != nullptr) win::ShowWindow(child->m_hWnd, win::SW_HIDE);
            child->CreateSkinControls();
        }
        win::CWindow* window = record.Window();
        const bool windowed = record.type != kSkinCtrl && record.type != kSkinView &&
                              record.type != kSkinImageElement && record.type != kSkinOfflineImage;
        if (windowed) {
            // A control the current skin does not mention is hidden and keeps its old place; the
            // rest of the loop is skipped for it.
            if (!record.found) {
                if (window != nullptr && window->m_hWnd != nullptr) win::ShowWindow(window->m_hWnd, win::SW_HIDE);
                continue;
            }
            if (window != nullptr && window->m_hWnd != nullptr) {
                // The skin's border is the control's client edge.
                const win::DWORD exStyle = win::GetWindowExStyle(window->m_hWnd);
                win::SetWindowExStyle(
                    window->m_hWnd, record.border ? exStyle | win::WS_EX_CLIENTEDGE : exStyle & ~win::WS_EX_CLIENTEDGE);
            }
            if (window != nullptr && window->m_hWnd != nullptr && !IsFixedWidthElement(record))
                win::ShowWindow(window->m_hWnd,
                                (m_online || !record.onlineOnly) && !record.keptHidden ? win::SW_SHOW : win::SW_HIDE);
        }
        TPlacement p = ResolvePlacement(record.Coordinates(), client, s);
        // A credit text the skin made has no place but the skin's.
        if (IsFixedWidthElement(record) && m_skinNamed.count(record.id) == 0 && window != nullptr &&
            window->m_hWnd != nullptr) {
            // For a credit text the program registered, the skin decides the vertical place and
            // height; left edge and width stay as the window has them now.
            const CRect r = WindowRectIn(window->m_hWnd, m_hWnd);
            p.x = r.left;
            p.w = r.Width();
        }
        switch (record.type) {
            case kSkinCtrl:
                // The record owns this bitmap, so the previous one is deleted before its slot is
                // overwritten.
                if (record.gdiObjects[0] != nullptr) gdi::DeleteObject(record.gdiObjects[0]);
                record.gdiObjects[0] = LoadSkinBitmap(record.bitmap);
                break;
            case kSkinView:
                break;
            case kSkinBrowser:
                // Shown once its page has come.
                if (auto* browser = dynamic_cast<CSkinBrowser*>(window); browser != nullptr && browser->m_hWnd) {
                    win::MoveWindow(browser->m_hWnd, p.x, p.y, p.w, p.h, 1);
                    win::ShowWindow(browser->m_hWnd, win::SW_HIDE);
                    browser->Navigate(m_clientUrl + kBannerPath);
                }
                break;
            case kSkinImageElement:
                if (CSkinImage* image = record.Image()) {
                    HBITMAP loaded = LoadSkinBitmap(record.bitmap);
                    image->Reset(loaded, kMagenta);
                    image->SetImageFile(record.bitmap);
                    if (loaded != nullptr) gdi::DeleteObject(loaded);
                }
                break;
            case kSkinOfflineImage: {
                std::string bytes;
                record.imageData.clear();
                // The encoded bytes are kept as they are; DrawOfflineView decodes them when the
                // offline view is painted.
                if (ReadSkinFileBytes(record.bitmap, bytes)) record.imageData.assign(bytes.begin(), bytes.end());
                break;
            }
            default:
                if (const TSkinControlType* row = FindSkinControlType(record.type)) {
                    // The type's row in the control table does the styling and placing. A window
                    // whose type has no row is simply moved to its place.
                    row->style(*this, record, p);
                    if (m_skinNamed.count(record.id) != 0) ApplySkinNamedText(record, ViewPath());
                } else if (window != nullptr && window->m_hWnd != nullptr) {
                    win::MoveWindow(window->m_hWnd, p.x, p.y, p.w, p.h, 1);
                }
                break;
        }
        if (record.type == kSkinImageElement) {
            const CSkinImage* image = record.Image();
            // A size the skin left out comes from the picture. At 10, 20 without width or height,
            // a picture of 64 by 32 gets the rectangle from 10, 20 to 74, 52.
            if (p.w == -1 && image != nullptr) p.w = image->GetWidth();
            if (p.h == -1 && image != nullptr) p.h = image->GetHeight();
            record.layoutRect = CRect(p.x, p.y, p.x + p.w, p.y + p.h);
        } else if (window != nullptr && window->m_hWnd != nullptr) {
            // The place is read back from the window instead of taken from p, because the styling
            // step may have settled on another rectangle.
            record.layoutRect = WindowRectIn(window->m_hWnd, m_hWnd);
        }
    }
    win::InvalidateRect(m_hWnd, nullptr, 1);
    CenterCreditButtons();
}

// ----------------------------------------------------------- resizing

void CSkinDialog::RepositionControls() {
    if (m_hWnd == nullptr) return;
    gdi::RECT clientRect{};
    win::GetClientRect(m_hWnd, &clientRect);
    const CRect client(clientRect);
    // The bar keeps its height and left edge, and is stretched to the right edge at the bottom of
    // the client area. This happens even before the first layout.
    if (m_hasStatusBar && m_statusBar && m_statusBar->m_hWnd != nullptr) {
        const CRect bar = WindowRectIn(m_statusBar->m_hWnd, m_hWnd);
        win::MoveWindow(m_statusBar->m_hWnd, bar.left, client.bottom - bar.Height(), client.right - bar.left,
                        bar.Height(), 1);
    }
    // Size messages can arrive before CreateSkinControls has run; without a base rectangle there
    // is nothing to scale from.
    if (m_layoutClientRect.IsRectEmpty()) return;
    std::vector<CRect> buttons;
    for (auto& [id, recordPointer] : m_elements) {
        (void)id;
        TSkinElement& record = *recordPointer;
        win::CWindow* window = record.Window();
        // Images have no window to move; DrawImages works out their rectangles at each paint.
        if (record.type == kSkinImageElement || !record.found || window == nullptr || !win::IsWindow(window->m_hWnd))
            continue;
        const CRect old = WindowRectIn(window->m_hWnd, m_hWnd);
        // The new place is computed from the recorded layout and not from the previous size alone,
        // with old passed along for reference. Credit texts keep their horizontal edges here,
        // because CenterCreditButtons sets them at the end.
        CRect next = RepositionRect(record.anchor, record.layoutRect, old, m_layoutClientRect, client);
        if (IsFixedWidthElement(record)) next.left = old.left, next.right = old.right;
        if (next != old) {
            if (record.type == kSkinButton && win::IsWindowVisible(window->m_hWnd)) buttons.push_back(next);
            win::MoveWindow(window->m_hWnd, next.left, next.top, next.Width(), next.Height(), 1);
            record.currentRect = next;
        }
        // The factor is relative to the width at layout time: a client grown from 400 to 800 gives
        // 2.0, whatever sizes came in between.
        if (record.type == kSkinList && m_layoutClientRect.Width() > 0)
            ScaleListColumns(window, static_cast<double>(client.Width()) / m_layoutClientRect.Width());
    }
    // Moved buttons are repainted after all moves are done, so that the dialog's surface at their
    // new places is drawn with the final arrangement.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) win::InvalidateRect(m_hWnd, &*it, 0);
    CenterCreditButtons();
}

// Lines up the visible credit texts as one group in the middle of the client area, and does
// nothing unless all three windows exist. With widths 100, 80 and 60 in a client 600 wide, the
// total is 240 plus two gaps of 20, or 280. The group starts at 160, and the texts begin at 160,
// 280 and 380.
void CSkinDialog::CenterCreditButtons() {
    if (m_hWnd == nullptr) return;
    static constexpr const char* kIds[] = {"credits", "freedays", "buycredit"};
    static constexpr int kGap = 20;
    win::CWindow* windows[3] = {};
    for (int i = 0; i < 3; ++i) {
        windows[i] = GetSkinControl(kIds[i]);
        if (windows[i] == nullptr || !win::IsWindow(windows[i]->m_hWnd)) return;
    }
    auto contentWidth = [](win::CWindow* w) {
        // A control that cannot report its content width counts as 0 and would be given that
        // width.
        const auto* measured = dynamic_cast<const ISkinContentWidth*>(w);
        return measured != nullptr ? measured->GetContentWidth() : 0;
    };
    int total = 0, visible = 0;
    for (win::CWindow* w : windows) {
        if (!win::IsWindowVisible(w->m_hWnd)) continue;
        total += contentWidth(w);
        ++visible;
    }
    if (visible == 0) return;
    // Hidden texts take neither width nor gap, so the remaining ones stay centred.
    total += kGap * (visible - 1);
    gdi::RECT client{};
    win::GetClientRect(m_hWnd, &client);
    int x = (client.left + client.right) / 2 - total / 2;
    for (win::CWindow* w : windows) {
        if (!win::IsWindowVisible(w->m_hWnd)) continue;
        const CRect old = WindowRectIn(w->m_hWnd, m_hWnd);
        const CRect next(x, old.top, x + contentWidth(w), old.bottom);
        if (next != old) win::MoveWindow(w->m_hWnd, next.left, next.top, next.Width(), next.Height(), 1);
        x = next.right + kGap;
    }
}

// Gives an image its rectangle for the current client size, from its anchor and the layout
// recorded by CreateSkinControls. On false the rectangle is not written.
bool CSkinDialog::CalcAnchoredRect(const TSkinElement& record, CRect* rect) const {
    if (rect == nullptr || m_hWnd == nullptr) return false;
    gdi::RECT client{};
    win::GetClientRect(m_hWnd, &client);
    *rect = AnchoredImageRect(record.anchor, record.layoutRect, m_layoutClientRect, CRect(client));
    return true;
}

// ------------------------------------------------------------- drawing

void CSkinDialog::OnDraw(CDC* dc) {
    gdi::RECT clientRect{};
    win::GetClientRect(m_hWnd, &clientRect);
    const CRect client(clientRect);
    dc->FillSolidRect(client, m_bkColor);
    // Offline, the skin's background picture and images are not drawn, so their currentRect values
    // are not renewed either.
    if (!m_online) {
        DrawOfflineView(dc, client);
        return;
    }
    DrawBackgroundBitmap(dc, client);
    DrawImages(dc);
}

// Draws the offline images above the middle and the message below it. In a client of 400 by 300
// the middle is 200, 150. A text measured as 100 by 30 goes from 150, 160 to 250, 190, and an
// image of 80 by 60 from 160, 65 to 240, 125.
void CSkinDialog::DrawOfflineView(CDC* dc, const CRect& client) {
    const CRect area(client.left + 20, client.top + 20, client.right - 20, client.bottom - 20);
    const gdi::CPoint middle = area.CenterPoint();
    gdi::CFont* oldFont = dc->SelectObject(win::look::BodyFont());
    // Dark text on a light background, white on a dark one.
    const COLORREF ink =
        win::look::ContrastRatio(win::look::kText, m_bkColor) >= 4.5 ? win::look::kText : gdi::RGB(255, 255, 255);
    const COLORREF oldColour = dc->SetTextColor(ink);
    dc->SetBkMode(gdi::TRANSPARENT);
    // Broken into lines that fit between the margins.
    std::string lines;
    for (const std::string& line : win::WrapText(*dc, m_offlineText, area.Width()))
        lines += (lines.empty() ? "" : "\n") + line;
    gdi::RECT measured{0, 0, area.Width(), 0};
    // The first DrawText call only measures; the text is then drawn in a rectangle of that size,
    // centred under the middle.
    dc->DrawText(lines, &measured, gdi::DT_CALCRECT | gdi::DT_CENTER);
    const int width = measured.right - measured.left, height = measured.bottom - measured.top;
    gdi::RECT text{middle.x - width / 2, middle.y + 10, middle.x - width / 2 + width, middle.y + 10 + height};
    dc->DrawText(lines, &text, gdi::DT_CENTER);
    // The colour and font found in the device context are put back before the images are drawn.
    dc->SetTextColor(oldColour);
    dc->SelectObject(oldFont);
    for (auto& [id, record] : m_elements) {
        (void)id;
        if (record->type != kSkinOfflineImage || record->imageData.empty()) continue;
        const std::string bytes(record->imageData.begin(), record->imageData.end());
        gdi::DecodedImage decoded;
        ui::controls::CGdiImage image;
        if (!DecodeSkinImage(record->bitmap, bytes, &decoded, nullptr) || !image.LoadFromDecoded(std::move(decoded)))
            continue;
        image.MakeColorTransparent(kMagenta);
        const int w = record->width, h = record->height;
        CRect place(middle.x - w / 2, middle.y - 25 - h, middle.x - w / 2 + w, middle.y - 25);
        image.DrawAligned(dc, place,
                          ui::controls::CGdiImage::kKeepAspect | ui::controls::CGdiImage::kCentreX |
                              ui::controls::CGdiImage::kAlignBottom);
    }
}

void CSkinDialog::DrawBackgroundBitmap(CDC* dc, const CRect& client) {
    if (m_bkBitmap == nullptr) return;
    gdi::BITMAP info;
    gdi::GetBitmapInfo(m_bkBitmap, &info);
    const int bw = info.bmWidth, bh = info.bmHeight;
    // Tiling is tried first, then stretching, then the mask, and without any of these bits the
    // bitmap is not drawn. The size test matters, because a step of zero would never end the
    // loops. A bitmap 128 wide in a client of 300 is drawn at 0, 128 and 256.
    if ((m_bkMode & kBkTile) != 0 && bw > 0 && bh > 0) {
        for (int x = 0; x < client.Width(); x += bw)
            for (int y = 0; y < client.Height(); y += bh) DrawBitmap(dc, m_bkBitmap, x, y);
    } else if ((m_bkMode & kBkStretch) != 0) {
        DrawBitmapStretched(dc, m_bkBitmap, 0, 0, client.Width(), client.Height());
    } else if ((m_bkMode & kBkMask) != 0) {
        DrawBitmap(dc, m_bkBitmap, 0, 0);
    }
}

void CSkinDialog::DrawImages(CDC* dc) {
    for (auto& [id, record] : m_images) {
        (void)id;
        CSkinImage* image = record->Image();
        if (image == nullptr || !record->found || image->GetImage() == nullptr) continue;
        CRect r;
        CalcAnchoredRect(*record, &r);
        // After a resize an image may have moved. The area covering the old and new place is then
        // marked for repainting: from 10, 10, 50, 50 to 30, 10, 70, 50 that is 10, 10, 70, 50.
        // Since m_rect is updated at once, the next paint finds no difference and does not ask for
        // another.
        if (r != image->m_rect) {
            // The old place is cleaned on the next paint.
            CRect both = r;
            const CRect& was = image->m_rect;
            if (was.right > was.left && was.bottom > was.top)
                both = CRect(std::min(was.left, r.left), std::min(was.top, r.top), std::max(was.right, r.right),
                             std::max(was.bottom, r.bottom));
            image->m_rect = r;
            gdi::RECT invalid = both;
            win::InvalidateRect(m_hWnd, &invalid, 1);
        }
        // LinkedImagesAt tests clicks against this rectangle, so an image can be hit only after it
        // has been drawn once.
        record->currentRect = r;
        image->GetImage()->Draw(dc, r.left, r.top, r.Width(), r.Height());
    }
}

// ------------------------------------------------- online and offline

void CSkinDialog::ShowOfflineView() {
    // A second call changes nothing, so windows shown or hidden in the meantime are not disturbed.
    if (!m_online) return;
    m_online = false;
    for (auto& [id, record] : m_elements) {
        (void)id;
        win::CWindow* window = record->Window();
        if (window == nullptr || window->m_hWnd == nullptr || !win::IsWindow(window->m_hWnd)) continue;
        if (!record->found && !win::IsWindowVisible(window->m_hWnd)) continue;
        // Controls not marked for online use stay visible beside the offline message.
        if (record->onlineOnly) win::ShowWindow(window->m_hWnd, win::SW_HIDE);
    }
    if (m_hWnd != nullptr) win::InvalidateRect(m_hWnd, nullptr, 1);
}

void CSkinDialog::OnShowOnlineView() {
    if (m_online) return;
    m_online = true;
    for (auto& [id, record] : m_elements) {
        (void)id;
        win::CWindow* window = record->Window();
        if (window == nullptr || window->m_hWnd == nullptr || !win::IsWindow(window->m_hWnd)) continue;
        // The credit texts are not shown from here; whether they appear is left to the program.
        if (IsFixedWidthElement(*record)) continue;
        if (record->found && !record->keptHidden && record->onlineOnly) win::ShowWindow(window->m_hWnd, win::SW_SHOW);
    }
    if (m_hWnd != nullptr) win::InvalidateRect(m_hWnd, nullptr, 1);
}

void CSkinDialog::SetOfflineText(const std::string& text) {
    // An unchanged text causes no repaint, so the caller may set it repeatedly without flicker.
    if (text == m_offlineText) return;
    m_offlineText = text;
    if (m_hWnd != nullptr) win::InvalidateRect(m_hWnd, nullptr, 1);
}

// ---------------------------------------------------------- image links

std::vector<CSkinDialog::TSkinElement*> CSkinDialog::LinkedImagesAt(gdi::POINT point) const {
    std::vector<TSkinElement*> hits;
    for (const auto& [id, record] : m_elements) {
        (void)id;
        if (record->type != kSkinImageElement || record->hyperlink.empty()) continue;
        if (record->currentRect.PtInRect(point)) hits.push_back(record);
    }
    return hits;
}

// True tells WindowProc that the hand cursor is set. It then answers 1 and does not pass the
// message on, so the default handling cannot replace the cursor.
bool CSkinDialog::OnSetCursor() {
    gdi::POINT cursor{};
    if (!win::GetCursorPos(&cursor) || !win::ScreenToClient(m_hWnd, &cursor)) return false;
    if (LinkedImagesAt(cursor).empty()) return false;
    win::SetCursor(win::LoadCursor(win::Cursor::Hand));
    return true;
}

// Chooses the frame for an outermost window; child windows and nested views are left alone. A
// masked view loses title and sizing border, a view with a caption and any dialog box get both,
// and a view without a caption keeps just the sizing border.
void CSkinDialog::ApplyViewFrame() {
    const win::DWORD style = win::GetWindowStyle(m_hWnd);
    if ((style & win::WS_CHILD) || m_viewDepth != 0) return;
    win::DWORD next = style;
    // A dialog box keeps its frame and title (the close box is its Cancel)
    // unless its view is a shape of its own.
    const bool dialog = (win::GetWindowExStyle(m_hWnd) & win::WS_EX_DLGMODALFRAME) != 0;
    if (m_bkMode == kBkMask)
        next &= ~(win::WS_CAPTION | win::WS_THICKFRAME);
    else if (m_caption || dialog)
        next |= win::WS_CAPTION | win::WS_THICKFRAME;
    else
        next = (next & ~win::WS_CAPTION) | win::WS_THICKFRAME;
    // The window manager draws the frame outside the client area, so the
    // view's size is the client's.
    if (next != style) win::SetWindowStyle(m_hWnd, next);
}

void CSkinDialog::OnGetMinMaxInfo(win::MINMAXINFO* info) const {
    // The view's size is used as the smallest tracking size. While the window is hidden no limit
    // is set, and a dimension the skin did not give, -1, leaves the system's value.
    if (info == nullptr || !win::IsWindowVisible(m_hWnd)) return;
    if (m_view.width > 0) info->ptMinTrackSize.x = m_view.width;
    if (m_view.height > 0) info->ptMinTrackSize.y = m_view.height;
}

void CSkinDialog::OnExitSizeMove() {
    for (auto& [id, record] : m_elements) {
        (void)id;
        if (record->type != kSkinBrowser) continue;
        // The browser is repainted whole once, after the user has finished moving or sizing the
        // window.
        if (auto* browser = dynamic_cast<CSkinBrowser*>(record->Window()); browser != nullptr && browser->m_hWnd)
            win::InvalidateRect(browser->m_hWnd, nullptr, 1);
    }
}

void CSkinDialog::OnLButtonDown(gdi::POINT point) {
    // Every image under the click opens its link; only web and mail links
    // are handed to the desktop.
    for (TSkinElement* record : LinkedImagesAt(point)) ui::controls::CHtmlDraw::OpenLink(record->hyperlink);
}

win::LRESULT CSkinDialog::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    switch (message) {
        case win::WM_CREATE: {
            // The base class handles creation first, and -1 from it means the window is not coming
            // up, so no status bar is made.
            const win::LRESULT result = CTavWnd::WindowProc(message, wParam, lParam);
            if (result != -1 && m_hasStatusBar) {
                m_statusBar = std::make_unique<ui::controls::CCustomStatusBarCtrl>();
                gdi::RECT client{};
                win::GetClientRect(m_hWnd, &client);
                m_statusBar->Create(win::WS_CHILD | win::WS_VISIBLE,
                                    gdi::RECT{0, client.bottom - kStatusBarHeight, client.right, client.bottom}, m_hWnd,
                                    0);
            }
            return result;
        }
        case win::WM_SIZE: {
            const win::LRESULT result = CTavWnd::WindowProc(message, wParam, lParam);
            // Runs after the base class has handled the new size.
            RepositionControls();
            return result;
        }
        case win::WM_GETMINMAXINFO:
            OnGetMinMaxInfo(reinterpret_cast<win::MINMAXINFO*>(lParam));
            return 0;
        case win::WM_EXITSIZEMOVE:
            OnExitSizeMove();
            return 0;
        case win::WM_SETCURSOR:
            if (OnSetCursor()) return 1;
            break;
        case win::WM_LBUTTONDOWN:
            // The coordinates are read as signed values. The message then goes on to the base
            // class, so opening a link does not replace the usual click handling.
            OnLButtonDown(gdi::POINT{win::GetXLParam(lParam), win::GetYLParam(lParam)});
            break;
        case win::WM_CTLCOLORSTATIC:
            // Static texts show the skin behind them.
            return reinterpret_cast<win::LRESULT>(m_hollowBrush.GetSafeHandle());
        default:
            break;
    }
    return CTavWnd::WindowProc(message, wParam, lParam);
}

}  // namespace ui::skin
