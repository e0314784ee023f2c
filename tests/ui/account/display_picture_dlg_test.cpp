// The display-picture chooser on real files: an imported photo becomes the
// 96 x 96 PNG of its centred square (checked with ImageMagick's identify
// too), a second import of the same title replaces it, the built-in picture
// is always there, and removing keeps a sensible selection.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <tiffio.h>

#include "platform/gdi/ImageCodec.h"
#include "protocol/crypto/ProductInfo.h"
#include "tests/support/Home.h"
#include "tests/ui/account/AccountTestSupport.h"
#include "ui/account/DisplayPictureDlg.h"

namespace {

using namespace platform::win;
using namespace accounttest;
using ui::account::CDisplayPictureDlg;
namespace gdi = platform::gdi;

constexpr uint32_t kRed = 0xFFD02020, kBlue = 0xFF2050D0;

// A 640 x 480 JPEG: red bands of 80 pixels left and right, blue between.
std::string WritePhoto(const std::filesystem::path& path) {
    std::vector<uint32_t> pixels(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) pixels[size_t(y * 640 + x)] = x < 80 || x >= 560 ? kRed : kBlue;
    gdi::HBITMAP bitmap = gdi::CreateBitmapFromPixels(640, 480, pixels.data());
    std::string bytes;
    EXPECT_TRUE(gdi::EncodeImage(bitmap, gdi::ImageFormat::Jpeg, &bytes));
    gdi::DeleteObject(bitmap);
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

std::string Identify(const std::string& path) {
    std::string output;
    if (FILE* pipe = popen(("identify -format '%m %w %h' '" + path + "' 2>/dev/null").c_str(), "r")) {
        char buffer[128];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        pclose(pipe);
    }
    return output;
}

// A 300 x 200 RGB TIFF, all green.
std::string WriteTiff(const std::filesystem::path& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 300);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 200);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 200);
    std::vector<uint8_t> row(300 * 3);
    for (size_t x = 0; x < 300; ++x) row[x * 3 + 1] = 0xC0;
    for (uint32_t y = 0; y < 200; ++y) TIFFWriteScanline(tiff, row.data(), y, 0);
    TIFFClose(tiff);
    return path.string();
}

class DisplayPicture : public ::testing::Test {
protected:
    void SetUp() override {
        CDisplayPictureDlg::SetFileChooser([this](HWND, std::string& path) {
            path = chosen;
            return !chosen.empty();
        });
    }
    void TearDown() override {
        CDisplayPictureDlg::SetFileChooser(nullptr);
        if (dialog && dialog->m_hWnd != nullptr) dialog->DestroyWindow();
    }
    void Open(const std::string& preset) {
        dialog = std::make_unique<CDisplayPictureDlg>("alice");
        dialog->m_selectedName = preset;
        ASSERT_TRUE(dialog->CreateModeless());
        ShowWindow(dialog->m_hWnd, SW_SHOW);
        Pump();
    }
    void Click(int id) {
        SendMessage(dialog->m_hWnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
        Pump();
    }

    testsupport::ScopedTalmoHome home;
    MessageBoxes boxes;
    std::string chosen;
    std::unique_ptr<CDisplayPictureDlg> dialog;
};

TEST_F(DisplayPicture, APhotoBecomesThePngOfItsCentredSquareAndAReimportReplacesIt) {
    Open("");
    chosen = WritePhoto(home.Path() / "holiday.jpg");
    Click(CDisplayPictureDlg::kBrowseId);
    const std::string path = dialog->PicturePath("holiday");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Identify(path), "PNG 96 96");
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gdi::DecodedImage decoded;
    ASSERT_TRUE(gdi::DecodeImage(bytes.data(), bytes.size(), &decoded));
    ASSERT_EQ(decoded.width, 96);
    // No red of the cut-off bands at the edges: the square is the photo's centre.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{95, 0}, std::pair{0, 95}, std::pair{95, 95}}) {
        const uint32_t pixel = gdi::GetBitmapPixel(decoded.frames[0].get(), x, y);
        EXPECT_LT((pixel >> 16) & 0xFF, 0x60u) << x << "," << y;
        EXPECT_GT(pixel & 0xFF, 0xA0u) << x << "," << y;
    }
    EXPECT_EQ(dialog->m_selectedName, "holiday");
    EXPECT_TRUE(Rendered(dialog->m_hWnd, "display_picture"));

    // The same title again, from a PNG: one item, the new picture.
    const std::string before = bytes;
    std::filesystem::copy_file(dialog->PicturePath(GetProductName()), home.Path() / "holiday.png");
    chosen = (home.Path() / "holiday.png").string();
    Click(CDisplayPictureDlg::kBrowseId);
    const std::vector<std::string> names = dialog->GetNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "holiday"), 1);
    std::ifstream again(path, std::ios::binary);
    EXPECT_NE(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before);

    // A TIFF is taken too.
    chosen = WriteTiff(home.Path() / "scan.tif");
    Click(CDisplayPictureDlg::kBrowseId);
    EXPECT_EQ(Identify(dialog->PicturePath("scan")), "PNG 96 96");
    EXPECT_EQ(dialog->m_selectedName, "scan");

    // A file that is no picture changes nothing.
    std::ofstream(home.Path() / "notes.jpg") << "not a picture";
    chosen = (home.Path() / "notes.jpg").string();
    Click(CDisplayPictureDlg::kBrowseId);
    EXPECT_EQ(boxes.Last(), "Sorry, unable to resize and save the file.");
    EXPECT_EQ(dialog->GetNames().size(), names.size() + 1);
}

TEST_F(DisplayPicture, TheBuiltInPictureIsPreselectedAndRemovingKeepsASelection) {
    Open("no such picture");
    const std::string product = GetProductName();
    ASSERT_EQ(dialog->GetNames(), std::vector<std::string>{product});
    EXPECT_EQ(dialog->m_selectedName, product);
    EXPECT_EQ(dialog->GetSelectedIndex(), 0);
    // The folder is the user's alone.
    struct stat st {};
    ASSERT_EQ(stat(std::filesystem::path(dialog->PicturePath(product)).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    chosen = WritePhoto(home.Path() / "aaa.jpg");
    Click(CDisplayPictureDlg::kBrowseId);
    ASSERT_EQ(dialog->GetNames().size(), 2u);
    EXPECT_EQ(dialog->GetNames()[0], "aaa");  // sorted
    Click(CDisplayPictureDlg::kRemoveId);     // "aaa", the first: the new first is selected
    EXPECT_FALSE(std::filesystem::exists(dialog->PicturePath("aaa")));
    EXPECT_EQ(dialog->GetNames(), std::vector<std::string>{product});
    EXPECT_EQ(dialog->GetSelectedIndex(), 0);
    Click(CDisplayPictureDlg::kRemoveId);
    EXPECT_TRUE(dialog->GetNames().empty());
    EXPECT_FALSE(IsWindowEnabled(dialog->GetDlgItem(CDisplayPictureDlg::kRemoveId)));
    Click(CDisplayPictureDlg::kRemoveId);  // nothing left: nothing happens
    Click(IDOK);
    EXPECT_EQ(dialog->GetEndResult(), IDOK);
    EXPECT_EQ(dialog->m_selectedName, "");
}

}  // namespace
