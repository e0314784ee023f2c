#pragma once
// The database access in the program: the connection manager (CDbs) in the
// start-up's database slot, the connection pools in its pool slot, and the
// CONFIG table store plugged into the configuration for the store kinds 3
// and 4 (its data source, user name, password and scheme come from the
// framework parameters "datasource", "username", "password" and "scheme",
// the file of which is the user's own, mode 0600).
//
// The pools follow the configuration under "database\connectionpools\":
// pools configured in the tree loaded at the start are known from the
// start; later changes come through the push service.
#include <memory>

namespace Talmo::App {

// Puts the modules into their slots and the store into the configuration's
// hooks while it lives.
class CDatabaseWiring {
public:
    CDatabaseWiring();
    ~CDatabaseWiring();
    CDatabaseWiring(const CDatabaseWiring&) = delete;
    CDatabaseWiring& operator=(const CDatabaseWiring&) = delete;

private:
    struct CParts;
    std::unique_ptr<CParts> m_parts;
};

}  // namespace Talmo::App
