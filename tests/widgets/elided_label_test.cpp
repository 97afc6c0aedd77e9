// One-line labels that shorten a long text to their width: the shown text always fits, the
// whole text stays available, and the label never asks for more room than an ellipsis.

#include "widgets/helpers/elided_label.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHBoxLayout>

#include "support/widget_app.h"
#include "widgets/forms/form_selectors.h"

namespace {

const bool kAppForElidedLabelTest = (qm::test::widgetApp(), true);

using qm::widgets::ElidedLabel;

TEST(ElidedLabel, TheShownTextFitsTheWidthAndTheWholeTextStays) {
    const QString longText = QStringLiteral("Bitte Etikettenhintergrund auswählen");
    struct Case {
        int width;
        bool elided;
    };
    ElidedLabel label(longText);
    label.show();
    const int full = QFontMetrics(label.font()).horizontalAdvance(longText);
    for (const Case& c : {Case{full + 20, false}, Case{full / 2, true}, Case{30, true}}) {
        SCOPED_TRACE(c.width);
        label.resize(c.width, 20);
        EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(label.text()), c.width);
        EXPECT_EQ(label.isElided(), c.elided);
        EXPECT_EQ(label.fullText(), longText);
        EXPECT_EQ(label.toolTip(), c.elided ? longText : QString());
        if (c.elided) {
            EXPECT_TRUE(label.text().endsWith(QStringLiteral("…")));
        }
    }
    EXPECT_LT(label.minimumSizeHint().width(), 30);
    EXPECT_GE(label.sizeHint().width(), full);
    // A new text is fitted at once, at the width the label has.
    label.resize(full / 2, 20);
    label.setFullText(QStringLiteral("a.pdf"));
    EXPECT_EQ(label.text(), QStringLiteral("a.pdf"));
    EXPECT_FALSE(label.isElided());
    label.setFullText(longText);
    EXPECT_TRUE(label.isElided());
}

// A file selector with a long placeholder or file name fits a narrow side panel.
TEST(ElidedLabel, AFileSelectorAsksForNoMoreThanItsBox) {
    QWidget panel;
    auto* row = new QHBoxLayout(&panel);
    auto* placeholder = new ElidedLabel(QStringLiteral("+  Bitte Etikettenhintergrund auswählen"));
    auto* empty =
        new qm::widgets::FormFileSelector(std::nullopt, std::nullopt, {}, {}, placeholder);
    auto* named = new qm::widgets::FormFileSelector(
        QStringLiteral("ein sehr langer Name eines Hintergrundbildes.png"), QByteArray("x"), {}, {},
        nullptr);
    row->addWidget(empty);
    row->addWidget(named);
    EXPECT_LT(empty->minimumSizeHint().width(), 60);
    EXPECT_LT(named->minimumSizeHint().width(), 60);
}

}  // namespace
