// The program's own drawn controls as Tab stops, all through one key helper: Tab reaches each,
// the stop is drawn anew as the focus comes and goes, Space, Return and Enter act once, a held
// key acts once, and other keys go on to the control.
#include "widgets/helpers/key_stop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "widget_test_support.h"
#include "widgets/buttons/app_text_button.h"
#include "widgets/forms/adaptive_switch.h"
#include "widgets/forms/form_choices.h"
#include "widgets/forms/form_dropdowns.h"

using namespace qm::widgets;

namespace {
const bool kAppForKeyStopTest = (qm::test::widgetApp(), true);

struct Stop {
    const char* name;
    // Makes the control in the window, counting its acts.
    std::function<QWidget*(QWidget*, int&)> make;
};

TEST(KeyStop, EveryDrawnStopActsOnItsKeysAndShowsItsFocus) {
    const Stop stops[] = {
        {"text button",
         [](QWidget* w, int& acts) {
             return new AppTextButton(
                 QStringLiteral("Forgot?"), [&acts] { ++acts; }, AppTextButtonType::green,
                 QMargins(4, 2, 4, 2), w);
         }},
        {"select button",
         [](QWidget* w, int& acts) {
             FormSelectButton::Icons icons;
             icons.glyph = QStringLiteral("B");
             return new FormSelectButton(
                 false, [&acts] { ++acts; }, icons, w);
         }},
        {"switch, off",
         [](QWidget* w, int& acts) {
             return new AdaptiveSwitch({.value = false, .onChanged = [&acts](bool) { ++acts; }}, w);
         }},
        {"switch, on",
         [](QWidget* w, int& acts) {
             return new AdaptiveSwitch(
                 {.value = true, .onChanged = [&acts](bool) { ++acts; }, .height = 24}, w);
         }},
        {"custom dropdown",
         [](QWidget* w, int& acts) {
             // Each act opens or closes the drop-down; its builder counts the openings.
             auto* d = new FormCustomDropdown([] { return new QLabel(QStringLiteral("Font")); },
                                              [&acts](PopoverController&) -> QWidget* {
                                                  ++acts;
                                                  return new QLabel(QStringLiteral("list"));
                                              },
                                              w);
             d->resize(160, 32);
             return d;
         }},
    };
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.name);
        QWidget window;
        window.resize(400, 120);
        auto* before = new QLineEdit(&window);
        int acts = 0;
        QWidget* stop = s.make(&window, acts);
        stop->move(20, 50);
        if (stop->size().isEmpty() || stop->width() < 20) stop->resize(stop->sizeHint());
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_NE(stop->findChild<KeyStop*>(), nullptr);
        before->setFocus(Qt::TabFocusReason);
        const QImage resting = stop->grab().toImage();
        QTest::keyClick(before, Qt::Key_Tab, Qt::NoModifier, 20);
        ASSERT_EQ(QApplication::focusWidget(), stop);
        // Drawn anew with the focus: its ring or its shading.
        QCoreApplication::processEvents();
        EXPECT_NE(stop->grab().toImage(), resting);

        if (auto* d = qobject_cast<FormCustomDropdown*>(stop)) {
            // A drop-down acts by opening; the count is of openings, so close between keys.
            for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
                QTest::keyClick(stop, key, Qt::NoModifier, 20);
                ASSERT_TRUE(d->controller().isShowing()) << key;
                d->controller().hide();
                stop->activateWindow();
                stop->setFocus(Qt::TabFocusReason);
            }
            EXPECT_EQ(acts, 1);  // built once, shown three times
        } else {
            for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter})
                QTest::keyClick(stop, key, Qt::NoModifier, 20);
            EXPECT_EQ(acts, 3);
            // A held key repeats: it acts once.
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                             true);
            QApplication::sendEvent(stop, &repeat);
            EXPECT_EQ(acts, 3);
            // Another key, or Space with Control, does not act.
            QTest::keyClick(stop, Qt::Key_A, Qt::NoModifier, 20);
            QTest::keyClick(stop, Qt::Key_Space, Qt::ControlModifier, 20);
            EXPECT_EQ(acts, 3);
        }
        // Drawn anew as the focus leaves.
        QTest::keyClick(stop, Qt::Key_Tab, Qt::ShiftModifier, 20);
        ASSERT_EQ(QApplication::focusWidget(), before);
        QCoreApplication::processEvents();
        EXPECT_EQ(stop->grab().toImage(), resting);
    }
}

}  // namespace
