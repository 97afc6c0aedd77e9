/*
 * Checks how lengths drawn for a 1920-wide design scale to the configured view, and which size
 * counts when none is configured. Each configure() replaces state shared by the whole program, so
 * the steps run in order and a guard clears that state at the end.
 */
#include "widgets/screen_util.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "support/gui_app.h"

using namespace qm::widgets;

namespace {

const bool kGuiForScreenUtilTest = (qm::test::guiApp(), true);

// Resets in its destructor, so an ASSERT that leaves the test early still clears the view.
struct ScreenReset {
    ~ScreenReset() { ZNScreenUtil::reset(); }
};

}  // namespace

TEST(ZNScreenUtil, ScalesDesignWidthsToTheView) {
    ScreenReset reset;
    ZNScreenUtil::configure(QSizeF(960, 600));
    EXPECT_DOUBLE_EQ(ZNScreenUtil::screenWidth(), 960);
    EXPECT_DOUBLE_EQ(ZNScreenUtil::screenHeight(), 600);
    EXPECT_DOUBLE_EQ(ZNScreenUtil::statusBarHeight(), 0);
    EXPECT_DOUBLE_EQ(ZNScreenUtil::screenAvailableHeight(), 600);
    EXPECT_DOUBLE_EQ(ZNScreenUtil::setW(15), 7.5);  // 960 of 1920

    // 2880 / 1920 = 1.5, so 100 becomes 150; the available height is 1620 - 24 = 1596.
    ZNScreenUtil::configure(QSizeF(2880, 1620), ZNScreenUtil::kDesignSize, 24);
    EXPECT_DOUBLE_EQ(ZNScreenUtil::setW(100), 150);
    EXPECT_DOUBLE_EQ(ZNScreenUtil::screenAvailableHeight(), 1596);

    // Before the first layout the view is empty: lengths stay as designed, never 0.
    ZNScreenUtil::configure(QSizeF(0, 0));
    EXPECT_DOUBLE_EQ(ZNScreenUtil::setW(40), 40);
    ZNScreenUtil::configure(QSizeF(800, 600), QSizeF(0, 0));
    EXPECT_DOUBLE_EQ(ZNScreenUtil::setW(40), 40);

    // Unconfigured, the measures are the primary screen's.
    ZNScreenUtil::reset();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_DOUBLE_EQ(ZNScreenUtil::screenWidth(), screen->size().width());
    EXPECT_DOUBLE_EQ(ZNScreenUtil::setW(1920), screen->size().width());
}
