// Typing into the lab's text fields: every keystroke is written into the draft
// and the page refills itself, yet the keyboard stays in the field; and the
// element page's font reference.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "compat_lab/draft/compat_item_kinds.h"
#include "compat_lab/host/compat_lab_host.h"
#include "compat_lab/ui/template_compat_custom_page.h"
#include "compat_lab/ui/template_compat_item_edit_page.h"
#include "lab_config_fixture.h"

using namespace qm;
using namespace qm::compat_lab;

namespace {

using LabTypingTest = test::LabConfigFixture;

// Types the text key by key into whatever has the keyboard, letting the page
// refill in between.
void typeKeyByKey(const QString& text) {
    // The focus widget is asked for again on each character, because a refill between two keys may
    // have put another widget in its place. toLatin1() turns a character outside Latin-1 into 0,
    // so the text must stay within Latin-1.
    for (const QChar ch : text) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, ch.toLatin1());
        // Runs what the key has queued, so the next key meets the page as it stands after the
        // refill.
        QCoreApplication::processEvents();
    }
}

TEST_F(LabTypingTest, TheKeyboardStaysInTheFieldWhileThePageRefills) {
    struct Case {
        const char* page;  // "custom" or "item"
        const char* field;
        const char* typed;
        std::function<bool(TemplateCompatDraft&)> written;
    };
    // A fresh draft already holds one element, so the one that addItem(0) appends has index 1, the
    // same index the item page is opened with.
    const auto second = [](TemplateCompatDraft& d) -> Json& { return *d.items()[1]; };
    const Case cases[] = {
        {"custom", "customPaperWidth", "75",
         [](TemplateCompatDraft& d) { return d.paperWidth() == 75; }},
        {"custom", "customVersion", "1.2.0",
         [](TemplateCompatDraft& d) { return d.version() == QStringLiteral("1.2.0"); }},
        {"custom", "customExtraFeature", "future.x",
         [](TemplateCompatDraft& d) { return d.features().contains(QStringLiteral("future.x")); }},
        {"item", "field_w", "25",
         [&](TemplateCompatDraft& d) { return second(d)["size"]["width"] == 25.0; }},
        {"item", "field_id", "abc",
         [&](TemplateCompatDraft& d) { return second(d)["id"] == "abc"; }},
        {"item", "payload_textItem.content", "Hi there",
         [&](TemplateCompatDraft& d) { return second(d)["textItem"]["content"] == "Hi there"; }},
        {"item", "payload_textItem.fontRef", "Noto",
         [&](TemplateCompatDraft& d) {
             return second(d)["textItem"]["fontRef"]["name"] == "Noto";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Declared ahead of page so that it is destroyed after it: the item page is given a
        // pointer to own.
        TemplateCompatDraft own;
        own.addItem(0);
        std::unique_ptr<QWidget> page;
        TemplateCompatDraft* draft = &own;
        // The custom page brings its own draft, so the check has to follow that one; the item page
        // edits own.
        if (QLatin1String(c.page) == QLatin1String("custom")) {
            auto* custom = new TemplateCompatCustomPage;
            draft = &custom->draft();
            page.reset(custom);
        } else {
            page = std::make_unique<TemplateCompatItemEditPage>(&own, 1);
        }
        page->resize(600, 900);
        page->show();
        QApplication::setActiveWindow(page.get());
        // Without an active window QApplication::focusWidget() gives null, and there would be
        // nothing to type into.
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        auto* field = page->findChild<QLineEdit*>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // With the old content selected the first key replaces it; otherwise 75 would be added to
        // a width already in the field.
        field->selectAll();
        typeKeyByKey(QString::fromUtf8(c.typed));
        // Focus is queried afresh instead of reusing field, which may point to a widget the refill
        // has replaced; the object name tells whether it is the same field.
        auto* now = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->objectName(), QString::fromLatin1(c.field));
        EXPECT_EQ(now->text(), QString::fromUtf8(c.typed));
        // The caret must follow the typing: if a refill put it back to the start, the keys 7 and 5
        // would end up as 57.
        EXPECT_EQ(now->cursorPosition(), now->text().size());
        EXPECT_TRUE(c.written(*draft)) << draft->prettyJson().toStdString();
    }
}

// "fontRef 名称" writes an uploaded font's reference, or removes it when
// emptied.
TEST_F(LabTypingTest, TheFontReferenceField) {
    struct Case {
        int kind;
        const char* stored;  // textItem.fontRef before, as JSON; "" for none
        const char* shown;   // the field's text when the page opens; null: no field
        const char* typed;
        const char* after;  // textItem.fontRef after, as JSON; "" for removed
    };
    // Kind 1 has a textItem payload as well, yet gets no font field, so the kind decides and not
    // the payload. Typed text is trimmed and used for both name and fileName; blank text takes the
    // whole reference away, even one with a url.
    const Case cases[] = {
        {0, "", "", "  Noto Sans  ",
         R"({"source":"upload","name":"Noto Sans","fileName":"Noto Sans"})"},
        {6, "", "", "F1", R"({"source":"upload","name":"F1","fileName":"F1"})"},
        {0, R"({"source":"cloud","name":"Old","fileName":"old.ttf","url":"https://x/old.ttf"})",
         "Old", "", ""},
        {0, R"({"source":"upload","name":"A","fileName":"a.ttf"})", "A", "   ", ""},
        // Older documents keep a bare name there: nothing to show, typing
        // replaces it.
        {0, R"("f1")", "", "B", R"({"source":"upload","name":"B","fileName":"B"})"},
        {1, "", nullptr, "", ""},
        {5, "", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + c.typed);
        TemplateCompatDraft draft;
        draft.addItem(c.kind);
        // This reference points into the draft the page edits, so the later read sees the page's
        // writes. It holds as long as no element is added or removed in between.
        Json& item = *draft.items()[1];
        if (*c.stored)
            compatWritePath(item, QStringLiteral("textItem.fontRef"),
                            json::parse(QByteArray(c.stored)));
        TemplateCompatItemEditPage page(&draft, 1);
        QLineEdit* field = page.payloadField(QStringLiteral("textItem.fontRef"));
        if (!c.shown) {
            EXPECT_EQ(field, nullptr);
            continue;
        }
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(field->placeholderText(), QStringLiteral("留空=不写 fontRef"));
        // setText() does not emit textEdited, which Qt keeps for edits by the user, so the signal
        // is sent by hand to reach the page.
        field->setText(QString::fromUtf8(c.typed));
        emit field->textEdited(field->text());
        const Json* ref = compatReadPath(item, QStringLiteral("textItem.fontRef"));
        if (*c.after) {
            ASSERT_NE(ref, nullptr);
            EXPECT_EQ(ref->dump(), c.after);
        } else {
            EXPECT_EQ(ref, nullptr);
            EXPECT_TRUE(item["textItem"].is_object());
        }
    }
}

}  // namespace
