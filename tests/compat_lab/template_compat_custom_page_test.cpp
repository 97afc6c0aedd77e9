// The custom template page over its own draft, with the element page it opens.
#include "compat_lab/ui/template_compat_custom_page.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "compat_lab/host/compat_lab_cloud.h"
#include "compat_lab/host/compat_lab_host.h"
#include "compat_lab/ui/template_compat_item_edit_page.h"
#include "compat_lab/ui/template_compat_json_preview_page.h"
#include "lab_config_fixture.h"
#include "support/widget_app.h"
#include "widgets/navigator.h"

using namespace qm;
using namespace qm::compat_lab;

namespace {

// Puts the page under a navigator, because adding an element or opening the preview brings up a
// route that the tests read from nav->topRoute(). The page is handed to setHome() and not deleted
// here, so the pointer must not be used after nav is reset.
class CustomPageTest : public test::LabConfigFixture {
protected:
    void SetUp() override {
        LabConfigFixture::SetUp();
        nav = std::make_unique<widgets::Navigator>();
        page = new TemplateCompatCustomPage;
        nav->setHome(page);
        nav->resize(800, 1000);
    }
    void TearDown() override {
        nav.reset();
        LabConfigFixture::TearDown();
    }
    static void settle() {
        // Repeated, because handling one event may post others that a single round could leave
        // behind.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    QString itemText(int index) {
        auto* b = page->findChild<QPushButton*>(QStringLiteral("customItemOpen_") +
                                                QString::number(index));
        // A missing row gives an empty string, which fails the comparison instead of crashing on
        // null.
        return b ? b->text() : QString();
    }
    std::unique_ptr<widgets::Navigator> nav;
    TemplateCompatCustomPage* page = nullptr;
};

TEST_F(CustomPageTest, PaperAndFeaturesGoIntoTheDraft) {
    page->findChild<QPushButton*>(QStringLiteral("customPreset_100×150"))->click();
    settle();
    EXPECT_EQ(page->draft().root()["canvasInfo"]["size"].dump(),
              R"({"width":100.0,"height":150.0})");
    EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("customPaperWidth"))->text(),
              QStringLiteral("100"));
    auto* width = page->findChild<QLineEdit*>(QStringLiteral("customPaperWidth"));
    width->setText(QStringLiteral("abc"));
    // Emitted by hand, as setText() alone does not raise textEdited; "abc" is no number and so
    // counts as no positive width.
    emit width->textEdited(QStringLiteral("abc"));
    settle();
    EXPECT_EQ(page->messageText(QStringLiteral("customPaperErrors")),
              QStringLiteral("纸张宽度必须大于 0"));
    auto* extra = page->findChild<QLineEdit*>(QStringLiteral("customExtraFeature"));
    extra->setText(QStringLiteral(" future.y "));
    emit extra->textEdited(QStringLiteral(" future.y "));
    settle();
    // The extra feature is trimmed and the list is sorted, so future.y comes ahead of the entry
    // that was there before.
    EXPECT_EQ(page->draft().root()["requiredFeatures"].dump(),
              R"(["future.y","pattern.rotationBaseBox"])");
}

TEST_F(CustomPageTest, AnAddedElementOpensItsPageAndAKindChangeShowsOnTheList) {
    EXPECT_EQ(itemText(0), QStringLiteral("0 文本 · 20×10mm · (2, 2)\nid: item-1"));
    page->addItem(0);
    settle();
    auto* itemPage = qobject_cast<TemplateCompatItemEditPage*>(nav->topRoute());
    ASSERT_NE(itemPage, nullptr);
    EXPECT_EQ(itemPage->titleText(), QStringLiteral("元素 2：0 文本"));
    const int row = itemPage->kindBox()->findData(2);
    // activated stands for a choice by the user; setting the index from code does not raise it.
    // The kind change brings the new kind's size of 20×20 and keeps position and id.
    emit itemPage->kindBox()->activated(row);
    settle();
    EXPECT_EQ(itemText(1), QStringLiteral("2 二维码 · 20×20mm · (2, 2)\nid: item-2"));
    // Takes the item page off the stack so that the preview opens over the custom page.
    nav->removeRoute(itemPage);
    page->openPreview();
    settle();
    auto* preview = qobject_cast<TemplateCompatJsonPreviewPage*>(nav->topRoute());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->currentJson(), QString::fromUtf8(page->draft().prettyJson()));
}

}  // namespace
