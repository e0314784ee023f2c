#pragma once
// A skin package: a ZIP archive holding "skin.xml" and the skin's images,
// read from a file or from a package image in memory (the built-in skin).
// Items are found by their full name without regard to case and extracted
// whole into memory.
#include <cstdint>
#include <string>

namespace ui::skin {

class CSkinArchive {
public:
    // The largest item that is extracted; sizes declared inside a package
    // are checked against this and against the data actually unpacked.
    static constexpr uint32_t kMaxItemSize = 16u << 20;

    CSkinArchive() = default;
    ~CSkinArchive();
    CSkinArchive(const CSkinArchive&) = delete;
    CSkinArchive& operator=(const CSkinArchive&) = delete;

    bool OpenFile(const std::string& path);
    // The image is neither copied nor owned: it must outlive the reader.
    bool OpenMemory(const void* image, uint32_t size);
    // A second, independent handle on the package the other one has open.
    bool CopyFrom(const CSkinArchive& other);
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

    // The uncompressed size of the item; false when closed, missing, or
    // larger than kMaxItemSize.
    bool GetItemSize(const std::string& name, uint32_t& size);
    // Unpacks the item into `buffer` of `size` bytes; on success `size`
    // becomes the item's size. False when the buffer is too small or the
    // data does not match what the package declares (length or checksum).
    bool Extract(const std::string& name, void* buffer, uint32_t& size);
    // The whole item in a string (a convenience over GetItemSize and Extract).
    bool ReadItem(const std::string& name, std::string& bytes);
    // The folder (with its trailing "/", empty at the root) of the first
    // item whose file name equals `fileName` without regard to case.
    bool FindFolder(const std::string& fileName, std::string& folder);

    const std::string& GetPath() const { return m_path; }

private:
    bool Locate(const std::string& name, uint32_t& size);

    void* m_handle = nullptr;  // the unzip handle
    std::string m_path;
    const void* m_memory = nullptr;
    uint32_t m_memorySize = 0;
    struct MemoryStream;
    MemoryStream* m_stream = nullptr;  // owned while a memory image is open
};

}  // namespace ui::skin
