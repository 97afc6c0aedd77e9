// The shared controls of the sign-in pages: the page-switch corner in both text directions and
// the consent row's tick.

#include "pages/account/account_forms.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/locale_lookup.h"
#include "l10n/translate_keys.h"
#include "pages/account/account_page_util.h"
#include "support/widget_app.h"
#include "widgets/asset_icon.h"
#include "widgets/buttons/app_button.h"
#include "widgets/buttons/app_radio_button.h"
#include "widgets/buttons/app_text_button.h"
#include "widgets/forms/app_text_field.h"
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

TEST(AccountFormsTest, SwitchCornerSitsInThePagesStartCornerAndFollowsIt) {
    test::widgetApp();
    QWidget page;
    page.resize(400, 300);
    auto* corner = new LoginSwitchButton(
        widgets::AssetGenImage{QStringLiteral("assets/x.png")}, [] {}, &page);
    // A hidden widget keeps its resize events until shown.
    page.show();
    struct Step {
        Qt::LayoutDirection direction;
        int width;
        QPoint at;
    };
    // Right to left the start corner is the top right, where the dialog's close button is not.
    for (const Step& s :
         {Step{Qt::LeftToRight, 400, QPoint(0, 0)}, Step{Qt::RightToLeft, 400, QPoint(328, 0)},
          Step{Qt::RightToLeft, 500, QPoint(428, 0)}, Step{Qt::LeftToRight, 500, QPoint(0, 0)}}) {
        page.setLayoutDirection(s.direction);
        page.resize(s.width, 300);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(corner->pos(), s.at) << s.width;
        EXPECT_EQ(corner->layoutDirection(), s.direction);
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

TEST(AccountFormsTest, ConsentRowWrapsItsLinksRatherThanOverlapThem) {
    test::widgetApp();
    struct Case {
        const char* locale;
        Qt::LayoutDirection direction;
        int width;
        std::optional<bool> wraps;  // where the fonts leave no doubt
    };
    // The sign-in form is about 400 px wide.
    for (const Case& c :
         {Case{"en", Qt::LeftToRight, 600, false}, Case{"de", Qt::LeftToRight, 400, true},
          Case{"ar", Qt::RightToLeft, 400, std::nullopt},
          Case{"th", Qt::LeftToRight, 400, std::nullopt}}) {
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromUtf8(c.locale)));
        QWidget form;
        form.setLayoutDirection(c.direction);
        auto* consent = new UserAgreementButton([](bool) {}, &form);
        form.resize(c.width, 80);
        form.show();
        consent->resize(c.width, 30);
        QCoreApplication::sendPostedEvents();
        consent->resize(c.width, consent->sizeHint().height());
        QCoreApplication::sendPostedEvents();
        if (c.wraps) {
            EXPECT_EQ(consent->wrapped(), *c.wraps) << c.locale;
        }
        const auto rectOf = [&](QWidget* w) {
            return QRect(w->mapTo(consent, QPoint(0, 0)), w->size());
        };
        const QRect tick = rectOf(consent->tickBox());
        const QRect agreement = rectOf(consent->userAgreementLink());
        const QRect privacy = rectOf(consent->privacyPolicyLink());
        QRect lead;
        for (auto* label : consent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            lead = rectOf(label);
        ASSERT_FALSE(lead.isEmpty()) << c.locale;
        for (const QRect& r : {tick, agreement, privacy, lead})
            EXPECT_TRUE(consent->rect().contains(r)) << c.locale;
        for (const QRect& link : {agreement, privacy}) {
            EXPECT_FALSE(link.intersects(lead)) << c.locale;
            EXPECT_FALSE(link.intersects(tick)) << c.locale;
        }
        EXPECT_FALSE(agreement.intersects(privacy)) << c.locale;
        EXPECT_GE(agreement.width(), consent->userAgreementLink()->sizeHint().width()) << c.locale;
        EXPECT_GE(privacy.width(), consent->privacyPolicyLink()->sizeHint().width()) << c.locale;
    }
    l10n::setCurrentLocalizations(std::nullopt);
}

// The corner's picture is drawn whole: none of its visible pixels lies past the triangle's
// long edge, in either text direction.
TEST(AccountFormsTest, SwitchCornerPicturesAreNotCutByTheTriangle) {
    test::widgetApp();
    for (const char* path :
         {"assets/accounts/login_qr_entry.png", "assets/accounts/login_account_entry.png"}) {
        const widgets::AssetGenImage picture{QString::fromLatin1(path)};
        ASSERT_FALSE(picture.pixmap().isNull()) << path;
        LoginSwitchButton corner(picture, [] {});
        for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            corner.setLayoutDirection(direction);
            const QRectF at = corner.pictureRect();
            EXPECT_GE(at.width(), 24) << path;
            // The picture alone, unclipped, where the corner draws it.
            QImage drawn(corner.size(), QImage::Format_ARGB32);
            drawn.fill(Qt::transparent);
            {
                QPainter p(&drawn);
                p.drawPixmap(at, picture.pixmap(), QRectF(picture.pixmap().rect()));
            }
            const QPainterPath inside = corner.triangle();
            int outside = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (qAlpha(drawn.pixel(x, y)) > 0 &&
                        !inside.contains(QPointF(x + 0.5, y + 0.5)))
                        ++outside;
            EXPECT_EQ(outside, 0) << path << " direction " << int(direction);
        }
    }
}

// The sign-in dialog's side picture is kept as stored, a palette picture at a byte a pixel,
// and shows exactly as it is over the white side.
TEST(AccountFormsTest, SidePictureShowsAsStoredAtTheDialogsHeight) {
    test::widgetApp();
    const QImage stored = widgets::readAssetImage(QStringLiteral(":/assets/accounts/side_bg.png"));
    ASSERT_EQ(stored.format(), QImage::Format_Indexed8);
    ASSERT_EQ(stored.size(), QSize(420, 600));
    AccountSideWidget side;
    side.resize(420, 600);
    const QImage shown = side.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(stored.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        p.drawImage(0, 0, stored.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    EXPECT_EQ(shown, expected);
}

// Title marks around the agreement names are Chinese punctuation: other languages show the
// names alone.
TEST(AccountFormsTest, AgreementLinksUseTitleMarksOnlyInChinese) {
    test::widgetApp();
    for (const auto& [locale, marks] : std::vector<std::pair<const char*, bool>>{{"zh", true},
                                                                                 {"zh_TW", true},
                                                                                 {"en", false},
                                                                                 {"de", false},
                                                                                 {"ar", false},
                                                                                 {"ja", false}}) {
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromUtf8(locale)));
        UserAgreementButton consent([](bool) {});
        for (auto* link : {consent.userAgreementLink(), consent.privacyPolicyLink()}) {
            EXPECT_EQ(link->text().contains(QStringLiteral("《")), marks) << locale;
            EXPECT_EQ(link->text().contains(QStringLiteral("》")), marks) << locale;
            EXPECT_FALSE(link->text().trimmed().isEmpty()) << locale;
        }
    }
    l10n::setCurrentLocalizations(std::nullopt);
}

// A form's title and subtitle stay whole in the form's width in every language: a long
// translation (the German QR hint) wraps instead of running past the edge.
TEST(AccountFormsTest, TitleAndSubtitleWrapInsideTheFormsWidth) {
    test::widgetApp();
    for (const char* locale : {"en", "de", "zh", "ar"}) {
        l10n::setCurrentLocalizations(l10n::lookupAppLocalizations(QString::fromUtf8(locale)));
        // A child of fixed width: a top-level window would grow to the layout's least width.
        QWidget window;
        auto* form = new QWidget(&window);
        auto* column = new QVBoxLayout(form);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(makeAccountTitle(
            QStringLiteral("Scan to Login"),
            QStringLiteral("Please scan the code with the Quillmark Pro mobile app")));
        column->addStretch();
        form->setGeometry(0, 0, 280, 300);
        window.resize(300, 320);
        window.show();
        QCoreApplication::sendPostedEvents();
        auto* subtitle = form->findChild<QLabel*>(QStringLiteral("accountSubtitle"));
        ASSERT_NE(subtitle, nullptr) << locale;
        EXPECT_LE(subtitle->width(), form->width()) << locale;
        // Tall enough for every line of the text at its width.
        const QRect needed = subtitle->fontMetrics().boundingRect(
            QRect(0, 0, subtitle->contentsRect().width(), 10000), Qt::TextWordWrap,
            subtitle->text());
        EXPECT_GE(subtitle->contentsRect().height(), needed.height()) << locale;
        EXPECT_LE(needed.width(), subtitle->contentsRect().width()) << locale;
    }
    l10n::setCurrentLocalizations(std::nullopt);
}

// The code field's send button keeps the same gap to the field's end border in both text
// directions.
TEST(AccountFormsTest, SendButtonKeepsItsGapToTheFieldsEndInBothDirections) {
    test::widgetApp();
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QWidget form;
        form.setLayoutDirection(direction);
        auto* code = new SendCodeField([] {}, [](const QString&) {}, &form);
        form.resize(400, 60);
        code->resize(400, 56);
        form.show();
        QCoreApplication::sendPostedEvents();
        QWidget* field = code->findChild<widgets::AppTextField*>();
        ASSERT_NE(field, nullptr);
        const QRect send(code->sendButton()->mapTo(field, QPoint(0, 0)),
                         code->sendButton()->size());
        const int gap =
            direction == Qt::LeftToRight ? field->width() - send.right() - 1 : send.left();
        EXPECT_EQ(gap, 12) << int(direction);
    }
}
