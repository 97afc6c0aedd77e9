// The shared controls of the sign-in pages: the page-switch corner in both text directions and
// the consent row's tick.

#include "pages/account/account_forms.h"

#include <gtest/gtest.h>

#include "support/widget_app.h"
#include "widgets/buttons/app_radio_button.h"
#include "widgets/widget_test_support.h"

using namespace qm;
using namespace qm::pages;

TEST(AccountFormsTest, SwitchCornerKeepsItsTriangleAtTheStartCorner) {
    test::widgetApp();
    int taps = 0;
    LoginSwitchButton corner(widgets::AssetGenImage{QStringLiteral("assets/x.png")},
                             [&] { ++taps; });
    struct Case {
        Qt::LayoutDirection direction;
        QPoint inside, outside;
    };
    for (const Case& c : {Case{Qt::LeftToRight, QPoint(5, 5), QPoint(40, 40)},
                          Case{Qt::RightToLeft, QPoint(66, 5), QPoint(30, 40)}}) {
        corner.setLayoutDirection(c.direction);
        EXPECT_TRUE(corner.triangle().contains(QPointF(c.inside)));
        EXPECT_FALSE(corner.triangle().contains(QPointF(c.outside)));
        const int before = taps;
        test::tap(&corner, c.outside);
        EXPECT_EQ(taps, before);
        test::tap(&corner, c.inside);
        EXPECT_EQ(taps, before + 1);
    }
}

TEST(AccountFormsTest, ConsentRowFlipsOnTheTickAndTheRow) {
    test::widgetApp();
    std::vector<bool> reported;
    UserAgreementButton consent([&](bool agreed) { reported.push_back(agreed); });
    consent.resize(500, 30);
    EXPECT_FALSE(consent.agreed());
    test::tap(consent.tickBox());
    EXPECT_TRUE(consent.agreed());
    EXPECT_TRUE(consent.tickBox()->selected());
    // The empty space at the row's start.
    test::tap(&consent, QPoint(1, 15));
    EXPECT_FALSE(consent.agreed());
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
}
