#include "ui/account/DisplayPictureDlg.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/files/SafeName.h"
#include "platform/win/dialogs/FileDialog.h"
#include "protocol/crypto/ProductInfo.h"
#include "ui/account/AccountServices.h"
#include "ui/account/ProfilePictures.h"
#include "ui/account/ProfileTexts.h"
#include "ui/shell/Helpers.h"
#include "ui/skin/GdiImage.h"

namespace ui::account {

using namespace platform::win;
namespace gdi = platform::gdi;
using ui::controls::CGdiImage;

namespace {

constexpr int kPngFormat = 3;
constexpr int kThumbnailSide = 32;
constexpr const char* kPictureFolderName = "My Display Pictures";
constexpr const char* kImageFilter =
    "All Images (*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.tif)|*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.tif|Windows Bitmap "
    "(*.bmp)|*.bmp|Graphics Interchange Format (*.gif)|*.gif|JPEG File Interchange Format (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
    "Portable Network Graphics (*.png)|*.png|TIFF Bitmap (*.tif;*.tiff)|*.tif;*.tiff||";

std::mutex g_chooserMutex;
CDisplayPictureDlg::FileChooser g_chooser;  // guarded by g_chooserMutex

bool ChooseWithDialog(HWND owner, std::string& path) {
    CFileDialog dialog(true, {}, {}, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NODEREFERENCELINKS, kImageFilter,
                       owner);
    dialog.SetTitle("Load image file");
    if (dialog.DoModal() != IDOK) return false;
    path = dialog.GetPathName();
    return true;
}

std::string ItemText(HWND list, int index) {
    char text[260] = {};
    LVITEM item;
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return text;
}

}  // namespace

CDisplayPictureDlg::FileChooser CDisplayPictureDlg::SetFileChooser(FileChooser chooser) {
    std::lock_guard<std::mutex> lock(g_chooserMutex);
    return std::exchange(g_chooser, std::move(chooser));
}

DialogTemplate CDisplayPictureDlg::Template() {
    DialogTemplate t;
    t.caption = "My Display Picture";
    t.cx = 217;
    t.cy = 214;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    t.items.push_back(DialogItem{"Static",
                                 "Select a picture to represent you that others will see in instant message "
                                 "conversations:",
                                 IDC_STATIC, 7, 7, 203, 18, WS_CHILD | WS_VISIBLE, 0});
    t.items.push_back(DialogItem{
        "SysListView32", "", kListId, 7, 30, 130, 150,
        button | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SORTASCENDING | LVS_NOCOLUMNHEADER,
        0});
    t.items.push_back(DialogItem{"Button", "Browse...", kBrowseId, 143, 30, 67, 14, button, 0});
    t.items.push_back(DialogItem{"Button", "Remove", kRemoveId, 143, 48, 67, 14, button, 0});
    t.items.push_back(DialogItem{"Static", "Preview", IDC_STATIC, 143, 72, 67, 9, WS_CHILD | WS_VISIBLE, 0});
    t.items.push_back(
        DialogItem{"GDIIMAGECONTROL_CLASS", "", kPreviewId, 143, 84, 66, 57, WS_CHILD | WS_VISIBLE | WS_BORDER, 0});
    t.items.push_back(DialogItem{"Button", "OK", IDOK, 106, 193, 50, 14, button | BS_DEFPUSHBUTTON, 0});
    t.items.push_back(DialogItem{"Button", "Cancel", IDCANCEL, 160, 193, 50, 14, button, 0});
    return t;
}

CDisplayPictureDlg::CDisplayPictureDlg(const std::string& userName) : CCaptionDialog(Template()), m_userName(userName) {
    EnsureProfilePictures();
    WriteBuiltinPicture();
}

CDisplayPictureDlg::~CDisplayPictureDlg() {
    if (m_hWnd != nullptr) DestroyWindow();
    if (m_thumbnails != nullptr) ImageList_Destroy(m_thumbnails);
}

HWND CDisplayPictureDlg::CreateItem(const DialogItem& item, const gdi::RECT& rect) {
    if (item.id == kPreviewId) return m_preview.Create(m_hWnd, rect, item.id, item.style) ? m_preview.m_hWnd : nullptr;
    return CCaptionDialog::CreateItem(item, rect);
}

std::string CDisplayPictureDlg::PicturePath(const std::string& name) const {
    std::string folder;
    if (name.empty() || platform::files::SafeFileName(name) != name) return {};
    if (!ui::shell::GetUserDataSubFolder(m_userName, kPictureFolderName, folder)) return {};
    return folder + "/" + name + ".png";
}

void CDisplayPictureDlg::WriteBuiltinPicture() const {
    CGdiImage image;
    const std::string path = PicturePath(GetProductName());
    if (path.empty() || !image.LoadFromResource(kPngBuiltinPicture, "PNG")) return;
    if (image.ResizeCropped(kPictureSide, kPictureSide)) image.SaveToFile(path, kPngFormat);
}

bool CDisplayPictureDlg::ImportPicture(const std::string& path, const std::string& name) const {
    const std::string target = PicturePath(name);
    CGdiImage image;
    if (target.empty() || !image.LoadFromFile(path, false)) return false;
    return image.ResizeCropped(kPictureSide, kPictureSide) && image.SaveToFile(target, kPngFormat);
}

BOOL CDisplayPictureDlg::OnInitDialog() {
    CCaptionDialog::OnInitDialog();
    const HWND list = GetDlgItem(kListId);
    m_thumbnails = ImageList_Create(kThumbnailSide, kThumbnailSide, ILC_COLOR32 | ILC_MASK, 4, 4);
    LVCOLUMN column;
    column.mask = LVCF_FMT | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
    FitColumn();
    SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_thumbnails));
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const std::string any = PicturePath("x");
    std::error_code error;
    if (!any.empty())
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(any).parent_path(), error))
            if (entry.path().extension() == ".png") AddPicture(entry.path().stem().string());
    int index = FindItem(m_selectedName);
    if (index < 0) {
        m_selectedName = GetProductName();
        index = FindItem(m_selectedName);
    }
    if (index >= 0) {
        SetFocus(list);
        SelectItem(index);
    }
    UpdateRemoveButton();
    return 1;
}

int CDisplayPictureDlg::FindItem(const std::string& name) const {
    const HWND list = GetDlgItem(kListId);
    const int count = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (ItemText(list, i) == name) return i;
    return -1;
}

std::vector<std::string> CDisplayPictureDlg::GetNames() const {
    std::vector<std::string> names;
    const HWND list = GetDlgItem(kListId);
    const int count = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) names.push_back(ItemText(list, i));
    return names;
}

int CDisplayPictureDlg::GetSelectedIndex() const {
    return static_cast<int>(SendMessage(GetDlgItem(kListId), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void CDisplayPictureDlg::FitColumn() {
    gdi::RECT client;
    GetClientRect(GetDlgItem(kListId), &client);
    SendMessage(GetDlgItem(kListId), LVM_SETCOLUMNWIDTH, 0, client.right - client.left);
}

int CDisplayPictureDlg::AddPicture(const std::string& name) {
    CGdiImage image;
    const std::string path = PicturePath(name);
    if (path.empty() || !image.LoadFromFile(path, false)) return -1;
    RemoveItem(name);
    if (!image.ResizeCropped(kThumbnailSide, kThumbnailSide)) return -1;
    gdi::HBITMAP thumbnail = image.GetHBitmap();
    const int picture = ImageList_Add(m_thumbnails, thumbnail, nullptr);
    gdi::DeleteObject(thumbnail);
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = static_cast<int>(SendMessage(GetDlgItem(kListId), LVM_GETITEMCOUNT, 0, 0));
    std::string text = name;
    item.pszText = text.data();
    item.iImage = picture;
    const int index =
        static_cast<int>(SendMessage(GetDlgItem(kListId), LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
    FitColumn();
    return index;
}

void CDisplayPictureDlg::RemoveItem(const std::string& name) {
    const int index = FindItem(name);
    if (index >= 0) {
        SendMessage(GetDlgItem(kListId), LVM_DELETEITEM, static_cast<WPARAM>(index), 0);
        m_selectedName.clear();
        if (SendMessage(GetDlgItem(kListId), LVM_GETITEMCOUNT, 0, 0) > 0) SelectItem(std::max(index - 1, 0));
        SetFocus(GetDlgItem(kListId));
    }
    FitColumn();
}

void CDisplayPictureDlg::SelectItem(int index) {
    const HWND list = GetDlgItem(kListId);
    const int count = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEM none;
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&none));
    }
    LVITEM item;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(GetDlgItem(kListId), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    // The name follows the selection, also where the list tells nothing.
    const int selected = GetSelectedIndex();
    m_selectedName = selected >= 0 ? ItemText(GetDlgItem(kListId), selected) : std::string();
}

void CDisplayPictureDlg::UpdateRemoveButton() { EnableWindow(GetDlgItem(kRemoveId), GetSelectedIndex() >= 0 ? 1 : 0); }

void CDisplayPictureDlg::ShowPreview(const std::string& name) {
    if (name.empty())
        m_preview.LoadFromResource(kPngBuiltinPicture, "PNG");
    else
        m_preview.LoadFromFile(PicturePath(name));
}

void CDisplayPictureDlg::Browse() {
    FileChooser chooser;
    {
        std::lock_guard<std::mutex> lock(g_chooserMutex);
        chooser = g_chooser;
    }
    std::string path;
    if (!(chooser ? chooser(m_hWnd, path) : ChooseWithDialog(m_hWnd, path))) return;
    // The file's title names the picture, made a plain file name.
    const std::string name = platform::files::SafeFileName(std::filesystem::path(path).stem().string());
    if (!ImportPicture(path, name)) {
        AppMessageBox(m_hWnd, ProfileText(kTextPictureNotSaved), MB_OK);
        return;
    }
    const int index = AddPicture(name);
    if (index < 0) return;
    SelectItem(index);
    SendMessage(GetDlgItem(kListId), LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), 0);
    m_preview.LoadFromFile(PicturePath(name));
}

void CDisplayPictureDlg::Remove() {
    const int index = GetSelectedIndex();
    if (index < 0) return;
    const std::string name = ItemText(GetDlgItem(kListId), index);
    m_preview.ClearImage();
    std::error_code error;
    if (std::filesystem::remove(PicturePath(name), error))
        RemoveItem(name);
    else
        ShowPreview(name);
    UpdateRemoveButton();
}

void CDisplayPictureDlg::OnItemChanged(const NMLISTVIEW& change) {
    m_selectedName.clear();
    if ((change.uChanged & LVIF_STATE) != 0 && (change.uNewState & LVIS_SELECTED) != 0) {
        m_selectedName = ItemText(GetDlgItem(kListId), change.iItem);
        ShowPreview(m_selectedName);
    }
    UpdateRemoveButton();
}

void CDisplayPictureDlg::Finish(int result) {
    m_endResult = result;
    EndDialog(result);
}

void CDisplayPictureDlg::OnOK() {
    m_preview.ClearImage();
    Finish(IDOK);
}

void CDisplayPictureDlg::OnCancel() { Finish(IDCANCEL); }

bool CDisplayPictureDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CommandCode(wParam) == BN_CLICKED && CommandId(wParam) == kBrowseId) {
        Browse();
        return true;
    }
    if (CommandCode(wParam) == BN_CLICKED && CommandId(wParam) == kRemoveId) {
        Remove();
        return true;
    }
    return CCaptionDialog::OnCommand(wParam, lParam);
}

LRESULT CDisplayPictureDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == static_cast<UINT_PTR>(kListId) && header->code == LVN_ITEMCHANGED) {
            OnItemChanged(*reinterpret_cast<const NMLISTVIEW*>(lParam));
            return 0;
        }
    }
    return CCaptionDialog::WindowProc(message, wParam, lParam);
}

int RunDisplayPictureChooser(HWND owner, const std::string& user, std::string& name) {
    CDisplayPictureDlg dialog(user);
    dialog.m_selectedName = name;
    const int result = dialog.DoModal(owner);
    if (result == IDOK) name = dialog.m_selectedName;
    return result;
}

int RunProgramDisplayPictureChooser(HWND owner, const std::string& user, std::string& name) {
    return RunDisplayPictureChooser(owner, user, name);
}

}  // namespace ui::account
