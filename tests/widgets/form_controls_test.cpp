// Text fields (colours by focus and hover, clear button, password toggle, editing complete
// 200 ms after focus leaves), the form focus registry and focus actions, and the form rows,
// choices, switches and selectors.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <optional>

#include "core/settings/supported_language.h"
#include "foundation/async/clock.h"
#include "l10n/translate_keys.h"
#include "widget_test_support.h"
#include "widgets/buttons/app_button.h"
#include "widgets/buttons/app_radio_button.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_choices.h"
#include "widgets/forms/form_dropdowns.h"
#include "widgets/forms/form_focus.h"
#include "widgets/forms/form_item_container.h"
#include "widgets/forms/form_number_field.h"
#include "widgets/forms/form_selectors.h"
#include "widgets/forms/form_text_field.h"

using namespace qm::widgets;

namespace {
// The comma expression runs widgetApp() while globals are being initialised, so the application
// object stands before a test builds its first widget; Qt does not allow a QWidget without one.
// The bool only gives the call a place to run from.
const bool kAppForFormControlsTest = (qm::test::widgetApp(), true);

// Hosts the fields under test in a shown and active top-level window. Fields made as its children
// are deleted with it, so a test needs no clean-up of its own for them, but whatever their
// callbacks capture has to live at least as long as this object does.
struct Window {
    QWidget window;
    Window() {
        window.resize(400, 200);
        window.show();
        // Qt gives keyboard focus only to widgets of the active window; elsewhere setFocus() is
        // merely remembered, and hasFocus() would stay false in the tests below.
        QApplication::setActiveWindow(&window);
    }
    // Children made after the window was shown are shown here first.
    void focus(QWidget* w) {
        // A hidden widget does not take the focus when asked, so the editor itself and each parent
        // up to the window are shown before setFocus(). The null check ends the walk if the widget
        // does not belong to this window.
        for (QWidget* p = w; p && p != &window; p = p->parentWidget()) p->show();
        w->setFocus();
        // Runs what the focus change queued, so that the caller can read colours and callbacks
        // right after this returns.
        QApplication::processEvents();
    }
    // Takes the focus away without handing it to a neighbour, so a test sees one field losing
    // focus and no other gaining it.
    void blur(QWidget* w) {
        w->clearFocus();
        QApplication::processEvents();
    }
};
}  // namespace

// Walks one field through its states in a fixed order, each step building on the last. Focus is
// given while the pointer is still inside, which shows that the focus colours outrank the hover
// colours, and the disabled state is read with the pointer inside again, which shows that it
// outranks hover as well.
TEST(AppTextField, ColoursFollowFocusHoverAndEnabled) {
    Window w;
    auto* field = new AppTextField({.hintText = QStringLiteral("Search")}, &w.window);
    // Starts from a known unfocused state, whatever focus the window may have given its new child.
    w.blur(field->editor());
    EXPECT_EQ(field->fillColor(), Ui::color(0xFFF5F5F5));
    EXPECT_EQ(field->borderColor(), Ui::color(0xFFE6E6E6));
    qm::test::enter(field);
    EXPECT_EQ(field->fillColor(), Ui::color(0xFFE6E6E6));
    EXPECT_EQ(field->borderColor(), Ui::color(0xFFD9D9D9));
    // The pointer has not left the field: suppressing hover must bring back the resting fill by
    // itself. It is lifted again before the focus step, so that the white fill there is not a side
    // effect of the suppression.
    field->setSuppressHover(true);
    EXPECT_EQ(field->fillColor(), Ui::color(0xFFF5F5F5));
    field->setSuppressHover(false);
    w.focus(field->editor());
    EXPECT_EQ(field->fillColor(), QColor(Qt::white));
    EXPECT_EQ(field->borderColor(), Ui::color(0xFF00CC55));
    w.blur(field->editor());
    // The pointer is taken out before the field is disabled, so that the enter() below is a fresh
    // one, arriving at a field that is already disabled.
    qm::test::leave(field);
    field->setEnabledField(false);
    qm::test::enter(field);
    EXPECT_EQ(field->fillColor(), Ui::color(0xFFF5F5F5));
    EXPECT_EQ(field->borderColor(), Ui::color(0xFFE6E6E6));
    // The colour is read from the palette's Disabled group, the one Qt paints with once a widget
    // is disabled; the active group could hold the right colour and the text would still look
    // wrong.
    EXPECT_EQ(field->editor()->palette().color(QPalette::Disabled, QPalette::Text),
              Ui::color(0xFFB3B3B3));
}

// Follows a password field from masked to readable, then from empty to typed to cleared. The icons
// are compared by path because they are how the two buttons show their state.
TEST(AppTextField, ClearButtonAndPasswordToggle) {
    Window w;
    std::vector<QString> changes;
    int completes = 0;
    // The field is asked for five lines and for a password at once. The password has to win, which
    // is why lineEdit() must not be null below; a several-line editor has no echo mode to hide the
    // text with.
    auto* field = new AppTextField({.isPassword = true,
                                    .showClearButton = true,
                                    .maxLines = 5,
                                    .onChanged = [&](const QString& t) { changes.push_back(t); },
                                    .onEditingComplete = [&] { ++completes; }},
                                   &w.window);
    // A password has one line and bullets until the eye is pressed.
    ASSERT_NE(field->lineEdit(), nullptr);
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    // The eye shows the present state and not what a press would do: hidePwd while the text is
    // masked, showPwd once it can be read.
    EXPECT_EQ(field->eyeButton()->currentIcon()->path, Assets::hidePwd.path);
    qm::test::tap(field->eyeButton());
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field->eyeButton()->currentIcon()->path, Assets::showPwd.path);

    // Clearing an empty text does nothing; a text is emptied with both callbacks.
    EXPECT_EQ(field->clearButton()->config().icon->path, Assets::clearForbidden.path);
    // A press on an empty field must stay silent in both callbacks, or an owner would store an
    // edit that never took place.
    qm::test::tap(field->clearButton());
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(completes, 0);
    QTest::keyClicks(field->lineEdit(), QStringLiteral("ab"));
    EXPECT_EQ(field->clearButton()->config().icon->path, Assets::clearDefault.path);
    // The typing has filled the list with its own reports. Emptying it leaves only what the clear
    // button causes, so the comparison below can be exact.
    changes.clear();
    qm::test::tap(field->clearButton());
    EXPECT_EQ(field->text(), QString());
    // One empty text and one completion are expected. Reporting by hand in addition to the
    // editor's own change signal would put two entries here.
    EXPECT_EQ(changes, std::vector<QString>{QString()});
    EXPECT_EQ(completes, 1);
}

// Checks the delay on both sides of its limit with a clock the test moves by hand, so nothing here
// waits in real time. The clock and its override are made before the window and so outlive it,
// which keeps the fake clock in place for as long as the field exists.
TEST(AppTextField, FocusLeavingCompletesOnce200MsLater) {
    qm::FakeClock clock;
    qm::Clock::Override useClock(clock);
    Window w;
    int completes = 0;
    std::vector<bool> focus;
    auto* field = new AppTextField({.onEditingComplete = [&] { ++completes; },
                                    .onFocusChange = [&](bool f) { focus.push_back(f); }},
                                   &w.window);
    w.focus(field->editor());
    // Gaining the focus has been reported as well; dropping that report leaves just the one for
    // losing it.
    focus.clear();
    w.blur(field->editor());
    // The focus change itself is reported at once; only the completion waits.
    EXPECT_EQ(focus, std::vector<bool>{false});
    // At 199 ms nothing may have happened, and one more millisecond reaches the 200.
    clock.advanceMs(199);
    EXPECT_EQ(completes, 0);
    clock.advanceMs(1);
    EXPECT_EQ(completes, 1);
    // A further second finds a repeating timer: the completion has to stay at one.
    clock.advanceMs(1000);
    EXPECT_EQ(completes, 1);
}

// Where a field's writing starts: the outermost inked column on the window's start side.
int inkStart(QWidget* field, Qt::LayoutDirection direction) {
    // Grabbed as the screen shows it: rendering into a picture lays a hint out left to right.
    const QImage image = field->grab().toImage();
    // Both stay empty as long as no dark pixel turns up, which keeps a blank field apart from one
    // with ink in column 0.
    std::optional<int> first, last;
    // Goes column by column from the left. One dark pixel settles a column, and the break leaves
    // only the inner loop, so last ends up at the rightmost inked column. The limit of 200 keeps
    // the resting fill (0xF5, grey 245) and border (0xE6, grey 230) from counting as ink.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 200) {
                if (!first) first = x;
                last = x;
                break;
            }
    // No ink at all; the caller asserts that its hint gives a value of at least 0.
    if (!first) return -1;
    // Measured from the edge where writing starts: in an image 360 wide whose last ink is in
    // column 349, right to left gives 360 - 1 - 349 = 10, which can be compared directly with a
    // left-to-right 10.
    return direction == Qt::RightToLeft ? image.width() - 1 - *last : *first;
}

// Typed text starts on the same side as the hint, whatever its own letters: Latin words,
// digits and file names in a mirrored window too, one line or several.
TEST(AppTextField, TextAndHintStartOnTheWindowsStartSide) {
    // Three texts are Latin or digits and the last is Arabic. In each window direction there is
    // therefore at least one text whose own letters would pull it to the other side.
    const QString texts[] = {QStringLiteral("Green tea 250 g"), QStringLiteral("20261216"),
                             QStringLiteral("label-1.png"),
                             QString::fromUtf8("\u0634\u0627\u064a \u0623\u062e\u0636\u0631")};
    // Both directions are tried with one line and with four, as these use different editors that
    // place their text in different ways.
    for (const auto direction : {Qt::RightToLeft, Qt::LeftToRight}) {
        for (const int lines : {1, 4}) {
            // The program sets the direction once for the whole application.
            QApplication::setLayoutDirection(direction);
            // Made after the direction is set, so that the window and its field are laid out in
            // that direction from the start.
            Window w;
            auto* field = new AppTextField(
                {.hintText = QStringLiteral("Please enter"), .maxLines = lines}, &w.window);
            field->setGeometry(10, 10, 360, lines == 1 ? 40 : 120);
            field->show();
            QApplication::processEvents();
            // The field is still empty here, so the ink found is the hint's. This is the reference
            // each text below is held against.
            const int hint = inkStart(field, direction);
            ASSERT_GE(hint, 0);
            for (const QString& text : texts) {
                SCOPED_TRACE(text.toStdString() +
                             (direction == Qt::RightToLeft ? " rtl " : " ltr ") +
                             std::to_string(lines));
                // The events are run before the grab so that the picture shows the new text laid
                // out.
                field->setText(text);
                QApplication::processEvents();
                // Qt keeps the document's margin before a mirrored text but not before its
                // hint: a few pixels, against the field's whole width when it was wrong.
                EXPECT_NEAR(inkStart(field, direction), hint, 6);
                // Going back to empty gives each text the same starting point.
                field->setText(QString());
            }
            // The direction belongs to the whole application and would otherwise carry over into
            // the tests that follow.
            QApplication::setLayoutDirection(Qt::LeftToRight);
        }
    }
}

// One line and several lines with a length: an edit past it keeps what fits of what it added,
// where it added it, never half a character, and says so; the old text stays whole.
TEST(AppTextField, AnEditPastTheLengthKeepsWhatFitsAndSaysSo) {
    // With a length of 10, "into the middle" has room for 10 - 6 = 4 characters: "1234" goes in at
    // 3, "def" stays behind it and the caret stands at 3 + 4 = 7. Lengths count UTF-16 units: in
    // the surrogate case two are free, "x" takes one, and the emoji needs two where one is left,
    // so it is dropped whole and the text ends at 9.
    const struct {
        const char* name;
        QString before;
        int at;
        QString pasted;
        QString after;
        int caret;
    } cases[] = {
        {"within", QStringLiteral("abc"), 3, QStringLiteral("def"), QStringLiteral("abcdef"), 6},
        {"into the middle", QStringLiteral("abcdef"), 3, QStringLiteral("123456789"),
         QStringLiteral("abc1234def"), 7},
        {"at the end", QStringLiteral("abcdefgh"), 8, QStringLiteral("xyz"),
         QStringLiteral("abcdefghxy"), 10},
        {"a surrogate pair goes whole", QStringLiteral("abcdefgh"), 8,
         QStringLiteral("x\U0001F600"), QStringLiteral("abcdefghx"), 9},
        {"at the length already", QStringLiteral("abcdefghij"), 0, QStringLiteral("zz"),
         QStringLiteral("abcdefghij"), 0},
    };
    // Three lines give a QPlainTextEdit and one gives a QLineEdit. Both have to cut in the same
    // way, so one table serves for both.
    for (const int lines : {3, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (lines == 1 ? ", one line" : ", several lines"));
            QStringList changed;
            int told = 0;
            AppTextField field({.initialText = c.before,
                                .maxLines = lines,
                                .maxLength = 10,
                                .onLengthLimited = [&] { ++told; },
                                .onChanged = [&](const QString& t) { changed << t; }});
            // The text goes through the real clipboard and the editor's own paste(), so the field
            // has to limit an edit it did not make itself.
            QGuiApplication::clipboard()->setText(c.pasted);
            int caret = -1;
            // Just one of the two editors exists, depending on the number of lines. The caret is
            // set by position in both, so that c.at means the same place in each.
            if (QPlainTextEdit* edit = field.textEdit()) {
                QTextCursor cursor = edit->textCursor();
                cursor.setPosition(c.at);
                edit->setTextCursor(cursor);
                edit->paste();
                caret = edit->textCursor().position();
            } else {
                QLineEdit* line = field.lineEdit();
                ASSERT_NE(line, nullptr);
                line->setCursorPosition(c.at);
                line->paste();
                caret = line->cursorPosition();
            }
            EXPECT_EQ(field.text(), c.after);
            EXPECT_EQ(caret, c.caret);
            // One paste past the length tells once, however much it loses: 6 + 9 = 15 tells, 3 + 3
            // = 6 does not. A full text tells too, although nothing of the paste goes in.
            EXPECT_EQ(told, c.before.size() + c.pasted.size() > 10 ? 1 : 0);
            // When nothing fits there may be no change report at all. The old text then stands in
            // for the last report, and the table expects it unchanged.
            EXPECT_EQ(changed.isEmpty() ? c.before : changed.last(), c.after);
        }
    }
}

// A text under a bound shared with others: an edit adds at most the room they leave, says
// which bound it met, and keeps the old text whole even where the others leave none.
TEST(AppTextField, AnEditPastTheSharedRoomKeepsWhatFitsAndSaysWhich) {
    // "past the room" starts with a room of 2: "d" and "e" use it up, then "f" and "g" are refused
    // one by one, which makes two reports. "past the length first" fits seven more characters
    // after "abc" to reach 10, and the remaining three each report the length, while the shared
    // room is still 20 - 7 = 13.
    const struct {
        const char* name;
        qsizetype room;
        QString typed;
        QString after;
        int toldLength;
        int toldShared;
    } cases[] = {
        {"within both", 5, QStringLiteral("de"), QStringLiteral("abcde"), 0, 0},
        {"past the room", 2, QStringLiteral("defg"), QStringLiteral("abcde"), 0, 2},
        {"past the length first", 20, QStringLiteral("defghijklm"), QStringLiteral("abcdefghij"), 3,
         0},
        {"no room", 0, QStringLiteral("d"), QStringLiteral("abc"), 0, 1},
        {"less than none", -7, QStringLiteral("d"), QStringLiteral("abc"), 0, 1},
    };
    Window w;
    for (const int lines : {3, 1}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (lines == 1 ? ", one line" : ", several lines"));
            int toldLength = 0;
            int toldShared = 0;
            // Closes the loop between the two callbacks: onChanged stores the text here and
            // sharedRoom works out the room from it. The change has to be reported before the next
            // key is judged, or a room of 2 would look untouched and go on letting characters in.
            QString held = QStringLiteral("abc");
            // What the others leave: the room less what this text took since.
            auto* field =
                new AppTextField({.initialText = held,
                                  .maxLines = lines,
                                  .maxLength = 10,
                                  .onLengthLimited = [&] { ++toldLength; },
                                  .sharedRoom = [&] { return c.room - (held.size() - 3); },
                                  .onSharedRoomLimited = [&] { ++toldShared; },
                                  .onChanged = [&](const QString& t) { held = t; }},
                                 &w.window);
            field->show();
            w.focus(field->editor());
            // Typing has to go on after "abc". The two editors have different calls for this, and
            // false keeps the line edit from selecting the text, which the first key would then
            // replace.
            if (QPlainTextEdit* edit = field->textEdit()) edit->moveCursor(QTextCursor::End);
            if (QLineEdit* line = field->lineEdit()) line->end(false);
            // The characters go in as single keys, so that each is an edit of its own and each
            // refused one is counted; a paste would be one edit with one report.
            for (const QChar ch : c.typed)
                QTest::keyClick(field->editor(), ch.toLatin1(), Qt::NoModifier, 10);
            // A negative room counts as no room. With -7 the typed "d" is refused, but "abc" must
            // not be shortened to make up for what the others took.
            EXPECT_EQ(field->text(), c.after);
            EXPECT_EQ(held, c.after);
            EXPECT_EQ(toldLength, c.toldLength);
            EXPECT_EQ(toldShared, c.toldShared);
            // Deleted in each pass because the window outlives the loop, while held and the
            // counters that the callbacks refer to do not.
            delete field;
        }
    }
}

// The several-line field keeps every character of its text through an edit elsewhere in it,
// an undo and a paste: no-break spaces and separators that the plain text editor would read as
// spaces or line breaks, and what a paste brings in.
TEST(AppTextField, SeveralLinesKeepEveryCharacterThroughEdits) {
    // Besides the single characters there is one text that mixes them, with a no-break space at
    // both ends, where the edits at the start and at the end come right beside it.
    const QString cases[] = {
        QStringLiteral("10\u00A0kg"),   QStringLiteral("10\u202Fkg"),
        QStringLiteral("a\u2028b"),     QStringLiteral("a\u2029b"),
        QStringLiteral("a\rb"),         QStringLiteral("a\r\nb"),
        QStringLiteral("a\tb\nc"),      QStringLiteral("\u00A0\u2028\u2029\r\n\u00A0"),
        QStringLiteral("x\U0001F600y"),
    };
    for (const QString& c : cases) {
        SCOPED_TRACE(c.toStdString());
        QStringList changed;
        AppTextField field({.initialText = c, .maxLines = 3, .onChanged = [&](const QString& t) {
                                changed << t;
                            }});
        QPlainTextEdit* edit = field.textEdit();
        ASSERT_NE(edit, nullptr);
        // The text is asked of the field and not of the editor: the plain text Qt returns from the
        // editor has already turned these characters into spaces and line feeds.
        EXPECT_EQ(field.text(), c);
        edit->moveCursor(QTextCursor::End);
        QTest::keyClick(edit, Qt::Key_X);
        EXPECT_EQ(field.text(), c + "x");
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_EQ(changed.last(), c + "x");
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(field.text(), c);
        // Takes back the Backspace, so the "x" is there again. The paste below starts from that
        // text.
        edit->undo();
        EXPECT_EQ(field.text(), c + "x");
        edit->moveCursor(QTextCursor::Start);
        // The pasted text carries a no-break space and a line separator of its own, so the field
        // must keep what comes in as well as what it had.
        QGuiApplication::clipboard()->setText(QStringLiteral("\u00A0p\u2028"));
        edit->paste();
        // Checks the reported text, since that is what an owner stores. The caret was moved to the
        // start, so the paste stands before the old text and the "x" still ends it.
        EXPECT_EQ(changed.last(), QStringLiteral("\u00A0p\u2028") + c + "x");
    }
}

// The field shows a line wherever the label draws one: a "\r\n" held in a template or a
// spreadsheet cell is one break, a lone "\r" and the separators one each.
TEST(AppTextField, ShowsTheLinesTheLabelDraws) {
    // Only "\r" directly followed by "\n" is a pair: "a\n\rb" has two breaks and so three lines. A
    // break at the very end opens an empty line, which is how "a\r\nb\nc\r" comes to four.
    const struct {
        QString text;
        int lines;
    } cases[] = {
        {QStringLiteral("a\r\nb"), 2},      {QStringLiteral("a\rb"), 2},
        {QStringLiteral("a\r\rb"), 3},      {QStringLiteral("a\r\n\r\nb"), 3},
        {QStringLiteral("a\n\rb"), 3},      {QStringLiteral("a\u2028b\u2029c"), 3},
        {QStringLiteral("a\r\nb\nc\r"), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        AppTextField field({.initialText = c.text, .maxLines = 5});
        // At this width none of the short texts wraps, so each line counted below comes from a
        // break in the text.
        field.resize(300, 200);
        field.show();
        QCoreApplication::processEvents();
        ASSERT_NE(field.textEdit(), nullptr);
        int shown = 0;
        // Adds up the laid-out lines of each block. A break therefore counts whether it splits the
        // text into blocks or only starts a new line inside one.
        for (QTextBlock b = field.textEdit()->document()->begin(); b.isValid(); b = b.next())
            shown += b.lineCount();
        EXPECT_EQ(shown, c.lines);
        // Showing the breaks must not rewrite them: the text handed back still has its own break
        // characters.
        EXPECT_EQ(field.text(), c.text);
    }
}

// A "\r\n" from a template or a bound cell is one line break in the box and one character of
// every edit, made with the keys at a person's pace: Backspace after it and Delete before it
// take it whole, a selection that reaches over it takes it whole, typing beside it leaves it
// whole, and undo brings it back. A lone "\r" that comes to stand before a "\n" stays a break
// of its own, as the box shows it.
TEST(AppTextField, ACarriageReturnLineFeedIsOneCharacterOfEveryEdit) {
    using Keys = std::vector<std::pair<int, Qt::KeyboardModifiers>>;
    // Lets the table name plain keys without a modifier.
    const auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return std::pair<int, Qt::KeyboardModifiers>{k, m};
    };
    // The keys start from the beginning of the text and only the last one edits. In the last row
    // Backspace removes "y", which would leave "\r" right before "\n" and make the two breaks read
    // as one. The "\r" is therefore turned into a line feed, "x\n\nz", and undo gives "x\ny\nz"
    // instead of the first text.
    const struct Case {
        const char* what;
        QString text;
        Keys keys;
        QString after;
        // After an undo: the text, unless the edit made a lone "\r" a line feed.
        std::optional<QString> undone = std::nullopt;
    } cases[] = {
        {"Backspace at the second line's start",
         QStringLiteral("a\r\nb"),
         {key(Qt::Key_Down), key(Qt::Key_Home), key(Qt::Key_Backspace)},
         QStringLiteral("ab")},
        {"Delete at the first line's end",
         QStringLiteral("a\r\nb"),
         {key(Qt::Key_End), key(Qt::Key_Delete)},
         QStringLiteral("ab")},
        {"a selection ending after the break",
         QStringLiteral("a\r\nb"),
         {key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_Right, Qt::ShiftModifier),
          key(Qt::Key_Delete)},
         QStringLiteral("b")},
        {"a selection ending at the break",
         QStringLiteral("a\r\nb"),
         {key(Qt::Key_End, Qt::ShiftModifier), key(Qt::Key_Backspace)},
         QStringLiteral("\r\nb")},
        {"a selection starting at the break",
         QStringLiteral("a\r\nb"),
         {key(Qt::Key_End), key(Qt::Key_Right, Qt::ShiftModifier), key(Qt::Key_X)},
         QStringLiteral("axb")},
        {"a selection backwards over the break",
         QStringLiteral("a\r\nb"),
         {key(Qt::Key_Down), key(Qt::Key_Home), key(Qt::Key_Left, Qt::ShiftModifier),
          key(Qt::Key_Backspace)},
         QStringLiteral("ab")},
        {"typing at the first line's end",
         QStringLiteral("a\r\nb"),
         {key(Qt::Key_End), key(Qt::Key_X)},
         QStringLiteral("ax\r\nb")},
        {"typing at the second line's start",
         QStringLiteral("a\r\nb"),
         {key(Qt::Key_Down), key(Qt::Key_Home), key(Qt::Key_X)},
         QStringLiteral("a\r\nxb")},
        {"Backspace after the second of two",
         QStringLiteral("a\r\n\r\nb"),
         {key(Qt::Key_Down), key(Qt::Key_Down), key(Qt::Key_Home), key(Qt::Key_Backspace)},
         QStringLiteral("a\r\nb")},
        {"Delete before the first of two",
         QStringLiteral("a\r\n\r\nb"),
         {key(Qt::Key_End), key(Qt::Key_Delete)},
         QStringLiteral("a\r\nb")},
        {"the whole text",
         QStringLiteral("a\r\nb\r\n"),
         {key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_Backspace)},
         QString()},
        {"Enter after a lone carriage return",
         QStringLiteral("x\r"),
         {key(Qt::Key_End, Qt::ControlModifier), key(Qt::Key_Return)},
         QStringLiteral("x\n\n"),
         QStringLiteral("x\n")},
        {"a lone carriage return joined to a line feed",
         QStringLiteral("x\ry\nz"),
         {key(Qt::Key_Down), key(Qt::Key_End), key(Qt::Key_Backspace)},
         QStringLiteral("x\n\nz"),
         QStringLiteral("x\ny\nz")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList changed;
        AppTextField field({.initialText = c.text,
                            .maxLines = 5,
                            .onChanged = [&](const QString& t) { changed << t; }});
        // Down, Home and End move by laid-out lines, so the box needs a size and has to be shown
        // before the keys are sent.
        field.resize(300, 200);
        field.show();
        QCoreApplication::processEvents();
        QPlainTextEdit* edit = field.textEdit();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->moveCursor(QTextCursor::Start);
        // With a delay QTest runs the event loop around each key, so work the field has queued is
        // done before the next key arrives, as it would be for a person typing.
        for (const auto& [k, m] : c.keys) QTest::keyClick(edit, Qt::Key(k), m, 10);
        EXPECT_EQ(field.text(), c.after);
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_EQ(changed.last(), c.after);
        // The box shows a line wherever the text now has a break.
        int breaks = 0;
        // Counts a pair once by stepping from its "\r" onto its "\n": "a\r\nb" gives one break and
        // so two blocks, while "x\n\n" gives two breaks and three blocks. An empty text still has
        // one block.
        for (qsizetype i = 0; i < c.after.size(); ++i) {
            if (c.after[i] == u'\r' && i + 1 < c.after.size() && c.after[i + 1] == u'\n') ++i;
            if (c.after[i] == u'\r' || c.after[i] == u'\n') ++breaks;
        }
        EXPECT_EQ(edit->document()->blockCount(), breaks + 1);
        // One undo is enough, since the keys before the last only move or select.
        edit->undo();
        EXPECT_EQ(field.text(), c.undone.value_or(c.text));
    }
}

// Two size rows side by side, their titles given after they were built (as the workbenches
// give "Width (mm)" once they know the unit and shape): in every language each title stands
// whole in the width the row has, no word of it broken.
TEST(FormItemContainer, ATitleGivenLaterStandsWholeInEveryLanguage) {
    // The translations are shared by the whole process. They are kept here and put back at the
    // end, so that later tests read the language they started with.
    const auto before = qm::l10n::currentLocalizations();
    for (const qm::core::SupportedLanguage language : qm::core::supportedLanguages()) {
        // Set before the rows are built and the titles are looked up, so that both belong to the
        // same language.
        qm::l10n::setCurrentLocalizations(qm::core::appLocalizations(language));
        SCOPED_TRACE(qm::core::code(language).toStdString());
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        row->setSpacing(24);
        // Built without a title, which leaves the row to make room for one that comes later.
        auto* width = new FormItemContainer({.child = new QLineEdit});
        auto* height = new FormItemContainer({.child = new QLineEdit});
        // Equal stretch shares the width evenly: each row gets at most (288 - 24) / 2 = 132, less
        // the layout's margins.
        row->addWidget(width, 1);
        row->addWidget(height, 1);
        // The side panel of the workbench: 320 wide less its margins.
        window.resize(288, 80);
        window.show();
        QCoreApplication::processEvents();
        // The width row is given "Width" and then "Diameter", each with both units, so a row also
        // has to refit a title that replaces another one.
        for (const char* unit : {"mm", "inch"}) {
            const QString suffix = QStringLiteral(" (%1)").arg(QLatin1String(unit));
            for (const auto& [box, title] :
                 {std::pair{width, qm::l10n::translate(QStringLiteral("Width")) + suffix},
                  std::pair{width, qm::l10n::translate(QStringLiteral("Diameter")) + suffix},
                  std::pair{height, qm::l10n::translate(QStringLiteral("Height")) + suffix}}) {
                box->setTitle(title);
                // A new title only asks for a new layout; the label has its final width once the
                // events have run.
                QCoreApplication::processEvents();
                QLabel* label = box->titleLabel();
                EXPECT_EQ(label->text(), title);
                // A long title may go on to a second line between its words, never within one.
                int widest = 0;
                // A label that wraps breaks at spaces, so its longest word sets the least width it
                // needs. "Width (mm)" is judged as "Width" and "(mm)", not as a whole.
                for (const QString& word : title.split(u' '))
                    widest = std::max(widest, label->fontMetrics().horizontalAdvance(word));
                EXPECT_GE(label->width(), widest) << title.toStdString();
            }
        }
    }
    qm::l10n::setCurrentLocalizations(before);
}

// An owner that rebuilds hands over the same text again and again. The field compares it with the
// text it was last given and not with what the editor holds: a second "Label 1" leaves "typed"
// alone, and "Label 2" replaces it.
TEST(FormTextField, RebuildKeepsTypingUnlessTheTextChanged) {
    Window w;
    auto* field = new FormTextField({.text = QStringLiteral("Label 1")}, &w.window);
    // Written straight into the inner editor, as typing would be, so the form field does not take
    // it for a text from its owner.
    field->field()->lineEdit()->setText(QStringLiteral("typed"));
    field->setText(QStringLiteral("Label 1"));
    EXPECT_EQ(field->text(), QStringLiteral("typed"));
    field->setText(QStringLiteral("Label 2"));
    EXPECT_EQ(field->text(), QStringLiteral("Label 2"));
}

// The registry answers whether the focus lies in a field that edits a form. Text and number fields
// enter themselves in it, while a bare AppTextField does not until the test enters it by hand.
TEST(FormFocusNodeManager, FormFieldsCountSearchBarsDoNot) {
    Window w;
    auto* form = new FormTextField({}, &w.window);
    auto* number = new FormNumberField(
        {.decimals = 0, .max = QStringLiteral("9"), .min = QStringLiteral("0")}, &w.window);
    auto* search = new AppTextField({}, &w.window);
    auto& registry = FormFocusNodeManager::instance();
    for (QWidget* editor : {form->field()->editor(), number->field()->editor()}) {
        w.focus(editor);
        EXPECT_TRUE(registry.hasFormEditableTextFieldFocus());
        w.blur(editor);
        EXPECT_FALSE(registry.hasFormEditableTextFieldFocus());
    }
    w.focus(search->editor());
    EXPECT_FALSE(registry.hasFormEditableTextFieldFocus());
    // The registry is one for the whole process and already holds the two form fields, so the test
    // compares with the count before and not with a fixed number.
    const int before = registry.count();
    // Entering the same node twice must list it once, or the single removal below would leave an
    // entry behind. The search field still has the focus, so being listed is enough to change the
    // answer.
    registry.registerFocusNode(search);
    registry.registerFocusNode(search);
    EXPECT_EQ(registry.count(), before + 1);
    // The focus lies inside a listed node.
    EXPECT_TRUE(registry.hasFormEditableTextFieldFocus());
    // Taken out while the field still exists, so the shared list keeps no entry for it.
    registry.unregisterFocusNode(search);
}

// unfocus() takes the focus from whichever widget has it unless that widget is on the ignored
// list. The list belongs to the process: the counts rely on it being empty at the start, and the
// test leaves it empty.
TEST(FocusActions, UnfocusSparesIgnoredNodes) {
    Window w;
    auto* shortcuts = new QLineEdit(&w.window);
    auto* text = new QLineEdit(&w.window);
    FocusActions::addIgnoredFocus(shortcuts);
    // Added twice on purpose of the count: a second entry for the same widget must not appear, so
    // that one removal is enough.
    FocusActions::addIgnoredFocus(shortcuts);
    EXPECT_EQ(FocusActions::ignoredCount(), 1);
    w.focus(shortcuts);
    // Without this check the expectation after unfocus() could not tell a spared focus from one
    // that was never there.
    ASSERT_TRUE(shortcuts->hasFocus());
    FocusActions::unfocus();
    EXPECT_TRUE(shortcuts->hasFocus());
    w.focus(text);
    FocusActions::unfocus();
    EXPECT_FALSE(text->hasFocus());
    FocusActions::removeIgnoredFocus(shortcuts);
    EXPECT_EQ(FocusActions::ignoredCount(), 0);
}

// An empty sub-title makes no label at all, so a row without a note reserves no place for one. The
// positions are read only after the rows have been shown, because the layout sets them then.
TEST(FormRows, SubTitleAndRequiredMark) {
    FormItemContainer plain({.title = QStringLiteral("Name"), .subTitle = QString()});
    EXPECT_EQ(plain.subTitleLabel(), nullptr);
    EXPECT_EQ(plain.requiredMark(), nullptr);
    FormItemContainer full({.title = QStringLiteral("Name"),
                            .required = true,
                            .subTitle = QStringLiteral("(max 20)")});
    ASSERT_NE(full.subTitleLabel(), nullptr);
    ASSERT_NE(full.requiredMark(), nullptr);
    EXPECT_EQ(full.requiredMark()->text(), QStringLiteral("*"));
    // The mark stands after the sub-title.
    full.resize(300, 60);
    full.show();
    EXPECT_GT(full.requiredMark()->x(), full.subTitleLabel()->x());
    // The note keeps a gap to the title in either direction.
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        FormItemContainer row({.title = QStringLiteral("Label background"),
                               .subTitle = QStringLiteral("(not printed)")});
        row.setLayoutDirection(direction);
        row.resize(300, 60);
        row.show();
        // Delivers the waiting layout requests, so that the geometry read next is the final one.
        QCoreApplication::sendPostedEvents();
        const QRect title = row.titleLabel()->geometry(), note = row.subTitleLabel()->geometry();
        // QRect::right() is the last column inside the rectangle, hence the + 1: a title over
        // columns 0 to 39 and a note starting at 44 are 44 - 40 = 4 apart. Right to left the title
        // stands on the right, so the two change places.
        const int gap = direction == Qt::LeftToRight ? note.left() - (title.right() + 1)
                                                     : title.left() - (note.right() + 1);
        EXPECT_GE(gap, 4) << int(direction);
    }
}

// Three things make a wrapped title readable, and each label is checked for them: its longest word
// fits the width, the height holds all wrapped lines, and the right edge lies inside the row. The
// Thai title has no space within its words, so that whole run has to fit the narrow column as one
// word.
TEST(FormRows, LongTitlesWrapInANarrowColumnInsteadOfBeingCut) {
    struct Case {
        const char* title;
        const char* subTitle;
        int width;
    };
    // The label panel's half and whole column widths.
    for (const Case& c :
         {Case{"Breite des Etiketts (mm)", "", 120}, Case{"ความกว้างของฉลาก (mm)", "", 120},
          Case{"Etikettenhintergrund", "(Der Etikettenhintergrund wird nicht gedruckt)", 270}}) {
        FormItemContainer row(
            {.title = QString::fromUtf8(c.title), .subTitle = QString::fromUtf8(c.subTitle)});
        row.resize(c.width, 120);
        row.show();
        QCoreApplication::sendPostedEvents();
        for (QLabel* label : {row.titleLabel(), row.subTitleLabel()}) {
            // An empty sub-title has no label.
            if (!label) continue;
            const QFontMetrics metrics(label->font());
            for (const QString& word : label->text().split(' ', Qt::SkipEmptyParts))
                EXPECT_LE(metrics.horizontalAdvance(word), label->width()) << c.title;
            // heightForWidth() is the height the text needs once wrapped at this width; less than
            // that would cut off the last line.
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << c.title;
            EXPECT_LE(label->geometry().right(), row.width()) << c.title;
        }
    }
}

// The radio holds the value 1 in a group that stands at 2, so the first tap reports 1. The test
// then plays the owner and moves the group to 1. A tap on the label now reports an empty optional,
// while a tap on the circle adds no report, which leaves two in all.
TEST(FormChoices, RadioLabelTapReportsNoValueWhenSelected) {
    std::vector<std::optional<QVariant>> reports;
    FormRadio radio(QStringLiteral("Gap"), 1, 2,
                    [&](std::optional<QVariant> v) { reports.push_back(v); });
    radio.resize(80, 20);
    qm::test::tap(&radio);
    radio.setGroupValue(1);
    qm::test::tap(&radio);
    qm::test::tap(radio.circle());  // the circle of a selected radio reports nothing
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::optional<QVariant>(1));
    EXPECT_FALSE(reports[1].has_value());
}

// Being active outranks hover. No leave event is sent, so the return to normal after
// setActive(false) shows that the button has dropped its hover state by then and does not go back
// to it.
TEST(FormChoices, SelectButtonActiveWinsAndForgetsHover) {
    FormSelectButton b(false, [] {},
                       {.icon = Assets::copyInactivated, .activeIcon = Assets::copyActivated});
    b.resize(64, 28);
    qm::test::enter(&b);
    EXPECT_EQ(b.look(), SelectButtonLook::hover);
    EXPECT_EQ(b.shownIcon().path, Assets::copyInactivated.path);  // no hover icon: the icon
    EXPECT_EQ(b.background(), Ui::color(0xFFE6E6E6));
    b.setActive(true);
    EXPECT_EQ(b.look(), SelectButtonLook::active);
    EXPECT_EQ(b.background(), Ui::color(0xFFE1FAEB));
    EXPECT_EQ(b.border(), Ui::color(0xFF00CC55));
    b.setActive(false);
    EXPECT_EQ(b.look(), SelectButtonLook::normal);
    qm::test::press(&b);
    EXPECT_EQ(b.look(), SelectButtonLook::pressed);
}

// Two indexes are kept apart: a tap moves the indicator at once, while the selected index, which
// the icons follow, waits for the owner. Until then they differ, here 1 and 0; handing over new
// tabs sets the indicator to the index given with them.
TEST(FormChoices, TabsIndicatorFollowsTheTapIconsFollowTheOwner) {
    std::vector<int> taps;
    FormTabsSelector tabs({{Assets::copyActivated, Assets::copyInactivated, {}},
                           {Assets::renameActivated, Assets::renameInactivated, {}}},
                          0, [&](int i) { taps.push_back(i); });
    tabs.resize(100, 24);
    qm::test::tap(&tabs, tabs.tabRect(1).center());
    EXPECT_EQ(taps, std::vector<int>{1});
    EXPECT_EQ(tabs.indicatorIndex(), 1);
    EXPECT_EQ(tabs.selectedIndex(), 0);
    tabs.setTabs({{}, {}, {}}, 2);
    EXPECT_EQ(tabs.tabCount(), 3);
    EXPECT_EQ(tabs.indicatorIndex(), 2);
}

// A tap reports what the value would become and leaves the value alone, so an owner can refuse the
// change and the switch still shows the truth. The track colour follows the stored value and
// changes only with setValue().
TEST(FormChoices, SwitchReportsTheOppositeAndWaitsForItsOwner) {
    std::vector<bool> reports;
    AdaptiveSwitch s({.value = true, .onChanged = [&](bool v) { reports.push_back(v); }});
    qm::test::tap(&s);
    EXPECT_EQ(reports, std::vector<bool>{false});
    EXPECT_TRUE(s.value());
    EXPECT_EQ(s.trackColor(), Ui::color(0xFF00CC55));
    s.setValue(false);
    EXPECT_EQ(s.trackColor(), Ui::color(0xFFE6E6E6));
    EXPECT_EQ(CommonSliderThumbShape::preferredSize(), QSize(40, 40));
}

// With no choice made the index is -1 and the placeholder stands. A report of -1 is passed on as
// 0, so the callback gets an index that is valid in the list.
TEST(FormChoices, DropdownReportsTheFirstForNoEntry) {
    std::vector<int> reports;
    FormDropdownSelector d(
        {"yyyy-MM-dd", "MM/dd"}, std::nullopt, [&](int i) { reports.push_back(i); },
        QStringLiteral("Pick"));
    EXPECT_EQ(d.currentIndex(), -1);
    EXPECT_EQ(d.placeholderText(), QStringLiteral("Pick"));
    d.report(-1);
    d.report(1);
    EXPECT_EQ(reports, (std::vector<int>{0, 1}));
}

TEST(FormSelectors, TimeSelectorHourHalves) {
    const QDate day(2026, 3, 14);
    // In the twelve-hour clock an entered hour keeps the half of the day it was in: at 15:20 a 5
    // becomes 5 + 12 = 17, and a 12 counts as 0, giving 0 + 12 = 12. At 0:20 the same 12 gives 0.
    // The twenty-four-hour clock takes the 23 as it is, and minutes and seconds stay in both.
    const struct {
        QTime time;
        bool twelve;
        int shown;
        int entered;
        QTime result;
    } cases[] = {
        {QTime(15, 20), true, 3, 12, QTime(12, 20)},     {QTime(0, 20), true, 12, 12, QTime(0, 20)},
        {QTime(0, 20), true, 12, 5, QTime(5, 20)},       {QTime(15, 20), true, 3, 5, QTime(17, 20)},
        {QTime(5, 7, 9), false, 5, 23, QTime(23, 7, 9)},
    };
    for (const auto& c : cases) {
        const QDateTime t(day, c.time);
        EXPECT_EQ(FormTimeSelector::shownHour(t, c.twelve), c.shown);
        const QDateTime r = FormTimeSelector::withHour(t, c.entered, c.twelve);
        // Changing the hour must not carry the time over into another day.
        EXPECT_EQ(r.date(), day);
        EXPECT_EQ(r.time(), c.result);
    }
}

// The format decides whether there is a field for the seconds, while the hour field is there even
// for "mm:ss", which names no hour. Pressing plus on the minutes then reports the whole new time,
// not just the minute.
TEST(FormSelectors, TimeSelectorPartsFollowTheFormat) {
    // Starts with 500 milliseconds so that the report below can show they are dropped.
    const QDateTime t(QDate(2026, 3, 14), QTime(5, 7, 9, 500));
    for (auto [format, minute, second] :
         {std::tuple("HH:mm:ss", true, true), {"HH:mm", true, false}, {"mm:ss", true, true}}) {
        FormTimeSelector s(t, {}, true, QString::fromLatin1(format));
        EXPECT_NE(s.hourField(), nullptr);
        EXPECT_EQ(s.minuteField() != nullptr, minute) << format;
        EXPECT_EQ(s.secondField() != nullptr, second) << format;
    }
    std::vector<QDateTime> reports;
    FormTimeSelector s(t, [&](const QDateTime& v) { reports.push_back(v); });
    // The minute is shown without a leading zero.
    EXPECT_EQ(s.minuteField()->text(), QStringLiteral("7"));
    qm::test::tap(s.minuteField()->plusButton());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], QDateTime(QDate(2026, 3, 14), QTime(5, 8, 9)));  // no milliseconds
}

TEST(FormSelectors, FileNamesAndPickerLists) {
    EXPECT_EQ(FormFileSelector::fileName(QStringLiteral("/tmp/bg.png"), std::nullopt),
              QStringLiteral("bg.png"));
    EXPECT_EQ(FormFileSelector::fileName(std::nullopt, QByteArray(1536, 'x')),
              QStringLiteral("Picture (2KB)"));
    EXPECT_EQ(FormFileSelector::fileName(std::nullopt, QByteArray(512, 'x')),
              QStringLiteral("Picture (0.51KB)"));
    EXPECT_EQ(FormFileSelector::fileName(std::nullopt, QByteArray(2500, 'x')),
              QStringLiteral("Picture (3KB)"));
    EXPECT_EQ(FormFileSelector::fileName(std::nullopt, std::nullopt), QString());
    // With neither a name nor bytes there is nothing to clear, so no clear button is made.
    FormFileSelector none(std::nullopt, std::nullopt, {}, {}, new QLabel(QStringLiteral("+")));
    EXPECT_EQ(none.clearButton(), nullptr);
    int cleared = 0;
    FormFileSelector some(
        QStringLiteral("a.png"), std::nullopt, {}, [&] { ++cleared; }, nullptr);
    ASSERT_NE(some.clearButton(), nullptr);
    // The button calls back once; what to do with the file is left to the owner.
    qm::test::tap(some.clearButton());
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(CustomPickerItem::ymdFormatList().size(), 17);
    EXPECT_EQ(CustomPickerItem::ymdFormatList().first(), QStringLiteral("yyyy年MM月dd日"));
    EXPECT_EQ(CustomPickerItem::hmsFormatList().size(), 7);
    EXPECT_EQ(CustomPickerItem::hmsFormatList().last(), QStringLiteral("hh:mm:ss"));
}

// The file selector's border is even dashes: every dash and every gap along its top edge of
// one length, a gap as long as a dash, with no stump.
TEST(FormSelectors, TheFileSelectorBorderIsEvenDashes) {
    FormFileSelector box(std::nullopt, std::nullopt, {}, {}, new QLabel(QStringLiteral("+")));
    // 203 is not a multiple of the 8 pixels that a dash and a gap take together, so a pattern that
    // only fits round widths would show up.
    box.resize(203, 32);
    const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    // Makes sure that one image pixel is one widget pixel, as the run lengths below are compared
    // with lengths in widget pixels.
    ASSERT_EQ(shot.width(), 203);
    // Taken inside the box near its right end, away from the border line itself. A pixel of the
    // top row that differs from it by more than 8 grey levels counts as part of a dash.
    const int background = qGray(shot.pixel(shot.width() - 10, 10));
    std::vector<std::pair<bool, int>> runs;
    // Between the rounded corners.
    for (int x = 8; x < shot.width() - 8; ++x) {
        const bool ink = std::abs(qGray(shot.pixel(x, 0)) - background) > 8;
        // Gathers neighbouring pixels of the same kind into one run: a new run starts where ink
        // turns to gap or back, so dashes and gaps alternate in the list.
        if (runs.empty() || runs.back().first != ink) runs.push_back({ink, 0});
        ++runs.back().second;
    }
    // Also guards the code below: with more than ten alternating runs there are dashes and gaps
    // left after the two ends are dropped, so the minimum and maximum exist.
    ASSERT_GT(runs.size(), 10u);
    std::vector<int> dashes, gaps;
    // The first and last runs are cut by the window.
    for (std::size_t i = 1; i + 1 < runs.size(); ++i)
        (runs[i].first ? dashes : gaps).push_back(runs[i].second);
    const auto [dMin, dMax] = std::minmax_element(dashes.begin(), dashes.end());
    const auto [gMin, gMax] = std::minmax_element(gaps.begin(), gaps.end());
    // One pixel of difference is allowed, for dashes whose ends do not fall on whole pixels.
    EXPECT_LE(*dMax - *dMin, 1);
    EXPECT_LE(*gMax - *gMin, 1);
    // Dashes of 4 and gaps of 4 (the square ends take half the width from each gap).
    EXPECT_NEAR(*dMin + *gMin, 8, 1) << "dashes " << *dMin << ", gaps " << *gMin;
}

TEST(FormCustomDropdown, ThePopoverStaysInsideTheScreen) {
    // A field near the screen's right and bottom edges with a popover wider and taller than
    // the room left: it was cut off at the edge.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    // Puts the window in the bottom right corner. The field starts 100 pixels from the right edge
    // and ends 76 above the bottom, while the popover's content is 360 by 300, so it has to move
    // both left and up. It is wider than the window too, so only the screen can bound it here.
    window.setGeometry(area.x() + area.width() - 200, area.y() + area.height() - 120, 200, 120);
    auto* field = new FormCustomDropdown([] { return new QLabel(QStringLiteral("Font")); },
                                         [](PopoverController&) {
                                             auto* content = new QWidget;
                                             content->setFixedSize(360, 300);
                                             return content;
                                         },
                                         &window);
    field->setGeometry(100, 20, 90, 24);
    window.show();
    field->controller().show();
    ASSERT_NE(field->popover(), nullptr);
    const QRect shown = field->popover()->frameGeometry();
    EXPECT_TRUE(area.contains(shown))
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    // Above the field when there is no room below it.
    EXPECT_LT(shown.bottom(), field->mapToGlobal(QPoint(0, 0)).y());
    // Closed while the field and its window still exist.
    field->controller().hide();
}

// A popover wider than the room past the field stays inside the field's window, which is
// narrower than the screen, on either side.
TEST(FormCustomDropdown, AWidePopoverStaysInsideTheFieldsWindow) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        bool rtl;
        int fieldX;
    };
    // Left to right, a content 250 wide that starts at the field's 300 would end at 550 in a
    // window of 400. Right to left, the field ends at 100, so a popover aligned there would start
    // at -150. Each case overruns a different side.
    for (const Case& c : {Case{false, 300}, Case{true, 10}}) {
        SCOPED_TRACE(c.rtl ? "rtl" : "ltr");
        QWidget window;
        window.setLayoutDirection(c.rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // The window stands 300 in from the screen's left edge, so on that side a popover could
        // leave the window and still be on the screen; keeping it on the screen would not be
        // enough.
        window.setGeometry(area.x() + 300, area.y() + 50, 400, 300);
        auto* field = new FormCustomDropdown([] { return new QLabel(QStringLiteral("Font")); },
                                             [](PopoverController&) {
                                                 auto* content = new QWidget;
                                                 content->setFixedSize(250, 100);
                                                 return content;
                                             },
                                             &window);
        field->setGeometry(c.fieldX, 20, 90, 24);
        window.show();
        field->controller().show();
        ASSERT_NE(field->popover(), nullptr);
        const QRect shown = field->popover()->geometry();
        EXPECT_TRUE(window.geometry().contains(shown))
            << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        field->controller().hide();
    }
}

// Checks the alignment on its own, with sizes that need no shift. Left to right the content
// reaches from 120 to 370 in a window of 400, and right to left from the field's end at 270 back
// to 20.
TEST(FormCustomDropdown, ThePopoverOpensUnderTheFieldsStartEdge) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "rtl" : "ltr");
        QWidget window;
        window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        window.setGeometry(area.x() + 300, area.y() + 50, 400, 200);
        auto* field = new FormCustomDropdown([] { return new QLabel(QStringLiteral("Font")); },
                                             [](PopoverController&) {
                                                 auto* content = new QWidget;
                                                 content->setFixedSize(250, 100);
                                                 return content;
                                             },
                                             &window);
        // With room for the popover (and its border) inside the window on both sides.
        field->setGeometry(120, 20, 150, 24);
        window.show();
        field->controller().show();
        ASSERT_NE(field->popover(), nullptr);
        const QRect shown = field->popover()->geometry();
        // The popover's geometry is in screen coordinates, so the field's corner is mapped to them
        // before the edges are compared.
        const QRect box(field->mapToGlobal(QPoint(0, 0)), field->size());
        if (rtl) {
            EXPECT_EQ(shown.right(), box.right());
        } else {
            EXPECT_EQ(shown.left(), box.left());
        }
        field->controller().hide();
    }
}

// Right to left the whole switch is mirrored: the box at the end side, the knob of an "on"
// switch at the left.
TEST(FormChoices, SwitchIsMirroredRightToLeft) {
    // Paints each switch in both directions, flips the right-to-left picture back and expects the
    // left-to-right one. A part that stays in place when the direction changes shows up as
    // differing pixels.
    for (const auto style :
         {AdaptiveSwitchStyle::rounded, AdaptiveSwitchStyle::standard, AdaptiveSwitchStyle::box}) {
        for (const bool on : {true, false}) {
            // Each picture gets a host of its own, whose direction the switch inherits and which
            // deletes the switch at the end of the call.
            const auto shot = [&](Qt::LayoutDirection direction) {
                QWidget host;
                host.setLayoutDirection(direction);
                auto* s = new AdaptiveSwitch({.value = on, .style = style}, &host);
                s->resize(style == AdaptiveSwitchStyle::box ? 44 : 70, 28);
                QImage image(s->size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::white);
                // Passing only DrawChildren leaves out the widget's window background, so the
                // white fill stays wherever the switch does not paint and is the same in both
                // pictures.
                s->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                return image;
            };
            const QImage ltr = shot(Qt::LeftToRight);
            const QImage rtl = shot(Qt::RightToLeft);
            // A switch that equals its own mirror image would pass the comparison below without
            // proving anything.
            ASSERT_NE(ltr, ltr.mirrored(true, false)) << "a switch that looks the same mirrored";
            const QImage back = rtl.mirrored(true, false);
            int differing = 0;
            for (int y = 0; y < ltr.height(); ++y)
                for (int x = 0; x < ltr.width(); ++x) {
                    const QRgb a = ltr.pixel(x, y), b = back.pixel(x, y);
                    // Adds the differences of the three colour channels and ignores sums up to 24,
                    // so that slightly different smoothing at the edges does not count.
                    if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                            std::abs(qBlue(a) - qBlue(b)) >
                        24)
                        ++differing;
                }
            // Allows one pixel in a hundred: 70 * 28 / 100 gives 19, and 44 * 28 / 100 gives 12
            // for the box style. A knob on the wrong side would differ in far more.
            EXPECT_LE(differing, ltr.width() * ltr.height() / 100) << int(style) << " on " << on;
        }
    }
}
