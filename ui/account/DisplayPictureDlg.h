#pragma once
// "My Display Picture": the user's own pictures, kept as 96 x 96 PNG files
// in the picture folder of his account ("My Display Pictures" of his data
// folder, made 0700), listed with thumbnails and a preview. Browse imports
// an image file (scaled and cropped to its centred square), Remove deletes
// the selected picture, OK returns the selected name. The built-in picture,
// named after the product, is written into the folder each time.
#include <functional>
#include <string>

#include "platform/win/controls/ControlMessages.h"
#include "ui/controls/CaptionDialog.h"
#include "ui/controls/GdiImageCtrl.h"

namespace ui::account {

class CDisplayPictureDlg : public ui::controls::CCaptionDialog {
public:
    static constexpr int kTemplateId = 887;
    enum : int { kListId = 1098, kBrowseId = 1047, kRemoveId = 1364, kPreviewId = 1287 };
    static constexpr int kPictureSide = 96;

    explicit CDisplayPictureDlg(const std::string& userName);
    ~CDisplayPictureDlg() override;

    // The selected name: preset by the caller, the result after IDOK.
    std::string m_selectedName;

    // The path of the picture `name` (its folder made when missing); empty
    // without a data folder or for a name that is no plain file name.
    std::string PicturePath(const std::string& name) const;
    // Imports the image file at `path` as the picture `name`; false when it
    // cannot be read as an image or the PNG cannot be written.
    bool ImportPicture(const std::string& path, const std::string& name) const;

    // The names in the list, in its order, and the selected one (-1: none).
    std::vector<std::string> GetNames() const;
    int GetSelectedIndex() const;
    int GetEndResult() const { return m_endResult; }

    // What Browse asks for the file (tests give their own): true with a path.
    using FileChooser = std::function<bool(platform::win::HWND owner, std::string& path)>;
    static FileChooser SetFileChooser(FileChooser chooser);

    platform::win::BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

    static platform::win::DialogTemplate Template();

protected:
    platform::win::HWND CreateItem(const platform::win::DialogItem& item, const platform::gdi::RECT& rect) override;

private:
    void WriteBuiltinPicture() const;
    int AddPicture(const std::string& name);
    void RemoveItem(const std::string& name);
    int FindItem(const std::string& name) const;
    void SelectItem(int index);
    void FitColumn();
    void Browse();
    void Remove();
    void OnItemChanged(const platform::win::NMLISTVIEW& change);
    void ShowPreview(const std::string& name);
    void UpdateRemoveButton();
    void Finish(int result);

    std::string m_userName;
    platform::win::HIMAGELIST m_thumbnails = nullptr;
    ui::controls::CGdiImageCtrl m_preview;
    int m_endResult = 0;
};

// Runs the chooser modal over `owner` preset to `name`: IDOK with the name.
int RunDisplayPictureChooser(platform::win::HWND owner, const std::string& user, std::string& name);

}  // namespace ui::account
