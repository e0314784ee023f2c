// The computer's own addresses as the framework start-up reads them.
#include <gtest/gtest.h>

#include "framework/connections/LocalAddresses.h"

namespace {

using Tav::Ng::Connections::CAddressTable;
using Tav::Ng::Connections::CConnectionsModule;
using Tav::Ng::Connections::CSystemAddressSource;

TEST(LocalAddressesTest, TheSystemsTableHasNoLoopbackOrZeroAddress) {
    CConnectionsModule& module = CConnectionsModule::GetInstance();
    module.SetAddressTableSource(&CSystemAddressSource::GetInstance());
    const CAddressTable* table = module.GetLocalAddressTable();
    ASSERT_NE(table, nullptr);
    for (const auto& row : table->rows) {
        EXPECT_NE(row.address, 0u);
        EXPECT_NE(row.address, 0x7F000001u);
        // Host order: the mask's leading bits are set.
        if (row.mask != 0) {
            EXPECT_NE(row.mask & 0x80000000u, 0u);
        }
    }
    module.SetAddressTableSource(nullptr);
    EXPECT_EQ(module.GetLocalAddressTable(), nullptr) << "without a source the table cannot be read";
}

}  // namespace
