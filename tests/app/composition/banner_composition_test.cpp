// The skinned dialogs' banners: once composed, a dialog made then fetches
// its banner through the web session from the service's client web
// address; the composition's end takes the source away again.
#include <gtest/gtest.h>

#include <memory>

#include "app/composition/Composition.h"
#include "protocol/crypto/ProductInfo.h"
#include "tests/app/composition/program_home.h"
#include "ui/skin/dialog/SkinDialog.h"
#include "ui/skin/dialog/WebBannerFetcher.h"

namespace {

class BannerComposition : public ComposedProgramTest {};

ui::skin::TBannerSource CurrentSource() {
    ui::skin::TBannerSource current = ui::skin::SetProgramBannerSource({});
    ui::skin::SetProgramBannerSource(current);
    return current;
}

TEST_F(BannerComposition, TheDialogsBannersComeThroughTheWebSession) {
    RunAlone([&] {
        EXPECT_EQ(CurrentSource().fetcher, nullptr);
        m_composition = std::make_unique<Talmo::App::CComposition>();
        ASSERT_TRUE(m_composition->Install());
        const ui::skin::TBannerSource source = CurrentSource();
        EXPECT_NE(dynamic_cast<ui::skin::CWebBannerFetcher*>(source.fetcher), nullptr);
        EXPECT_EQ(source.clientUrl, GetClientUrl());
        m_composition->Uninstall();
        m_composition.reset();
        EXPECT_EQ(CurrentSource().fetcher, nullptr);
    });
}

}  // namespace
