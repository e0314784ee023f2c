#pragma once
#include <cstdint>

namespace ui::contacts {

// Who hears which contact group the user selected, opened or closed in the
// contact list, and whether it is open now.
class IContactGroupReport {
public:
    virtual void GroupShown(int32_t groupNumber, bool open) = 0;

protected:
    ~IContactGroupReport() = default;
};

}  // namespace ui::contacts
