// The program's error reports name the computer by its hardware address.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "account/MacAddress.h"
#include "app/composition/ReportsWiring.h"
#include "tests/support/Home.h"
#include "ui/shell/ErrorReport.h"

namespace {

TEST(ErrorReportFacts, AReportCarriesTheHardwareAddress) {
    testsupport::ScopedTalmoHome home("talmo-report-facts");
    ASSERT_TRUE(home.Made());
    testsupport::TemporaryFolder sysfs("talmo-sysfs");
    ASSERT_TRUE(sysfs.Made());
    account::CMacAddress none(sysfs.Path().string());
    ui::shell::CErrorReportFacts facts;
    Talmo::App::ErrorReportFacts(false, &none)(facts);
    EXPECT_EQ(ui::shell::BuildErrorReportQuery(facts, "", "subject", 1000, 900).find("&MAC="), std::string::npos);

    const auto folder = sysfs.Path() / "eth0";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "ifindex") << "2\n";
    std::ofstream(folder / "type") << "1\n";
    std::ofstream(folder / "addr_len") << "6\n";
    std::ofstream(folder / "address") << "00:1a:2b:3c:4d:5e\n";
    std::ofstream(folder / "operstate") << "up\n";
    account::CMacAddress mac(sysfs.Path().string());
    Talmo::App::ErrorReportFacts(false, &mac)(facts);
    const std::string query = ui::shell::BuildErrorReportQuery(facts, "", "subject", 1000, 900);
    EXPECT_NE(query.find("&MAC=00-1A-2B-3C-4D-5E&"), std::string::npos) << query;
}

}  // namespace
