#pragma once
// The pictures of the import dialog's information page: what Skype (997)
// and Outlook (995) will ask when the import starts, drawn here and
// registered as PNG resources the first time they are wanted.
#include <cstdint>

namespace ui::contacts {

inline constexpr uint32_t kSkypeAccessPicture = 997;
inline constexpr uint32_t kOutlookAccessPicture = 995;
inline constexpr int kAccessPictureWidth = 264;
inline constexpr int kAccessPictureHeight = 132;

void EnsureImportPictures();

}  // namespace ui::contacts
