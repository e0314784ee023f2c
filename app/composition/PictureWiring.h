#pragma once
// The display pictures between users in the program: the picture exchanges
// (account/profile/DisplayPictureSessions.h) on the program's folders,
// settings, web configuration and contact table.
#include <memory>

namespace account {
class CDisplayPictureSessions;
}  // namespace account

namespace Talmo::App {

std::unique_ptr<account::CDisplayPictureSessions> MakeDisplayPictureSessions();

}  // namespace Talmo::App
