/*
 * Builds the about page as one column of logo, version line, three clickable rows and footer, then
 * fills in the texts from sources that answer at different times. The constructor shows what it
 * has at once: an empty version and a fallback address. A coroutine brings the version later and
 * refreshTexts writes it in; showing the dialog starts the account loader, whose accountsChanged
 * signal leads to refreshEmail. A language change reaches the titles through changeEvent and the
 * address through the language bloc, which makes the loader load again.
 */
#include "pages/about/about_us_dialog.h"

#include <QClipboard>
#include <QDate>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/settings/language_service.h"
#include "core/state/language_bloc.h"
#include "foundation/platform/device_package_info.h"
#include "l10n/translate_keys.h"
#include "pages/about/build_time.h"
#include "pages/contact_us/contact_accounts_loader.h"
#include "widgets/app_navigator.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/holder_scope.h"
#include "widgets/style/painting.h"

namespace qm::pages {

namespace {

// The one slot for the wrapper, returned by reference so that setAboutFooterWrapper writes the
// object the constructor reads. Being local to the function, it exists from the first call on,
// whatever the order of static initialisation.
std::function<QWidget*(QWidget*)>& footerWrapper() {
    static std::function<QWidget*(QWidget*)> wrap;
    return wrap;
}

QString translated(const char* source) {
    return l10n::translate(QString::fromUtf8(source));
}

// The position is the row's number everywhere: rowIcon draws by it, activateRow acts by it, and
// the constructor gives row 2 the e-mail value. Reordering the titles means changing those places
// too.
const char* const kRowTitles[] = {"User Agreement", "Privacy Policy", "Email"};

// Small line icons of the rows, drawn rather than shipped.
QPixmap rowIcon(int kind) {
    const qreal dpr = 2;
    // The buffer is 40 by 40 pixels with a ratio of 2, so the drawing below works in coordinates
    // from 0 to 20 and stays sharp on dense screens.
    QPixmap pm(QSize(20, 20) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x00, 0xA8, 0x70), 1.6));
    if (kind == 0) {
        p.drawRoundedRect(QRectF(4, 2, 12, 16), 2, 2);
        for (int y : {7, 10, 13}) p.drawLine(QPointF(7, y), QPointF(13, y));
    } else if (kind == 1) {
        QPainterPath shield;
        shield.moveTo(10, 2);
        shield.lineTo(17, 5);
        shield.cubicTo(17, 12, 14, 16, 10, 18);
        shield.cubicTo(6, 16, 3, 12, 3, 5);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawPolyline(QPolygonF({QPointF(7, 10), QPointF(9.5, 12.5), QPointF(13.5, 8)}));
    } else {
        p.drawRoundedRect(QRectF(2, 4, 16, 12), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(2.5, 5), QPointF(10, 11), QPointF(17.5, 5)}));
    }
    return pm;
}

// The simplified Chinese logo for simplified Chinese only.
bool chineseLogo(const QWidget* context) {
    // The bloc in the widget's scope decides when there is one; without a bloc, or with a null
    // context, the language service answers.
    const auto* bloc = context ? widgets::HolderScope::find<core::LanguageBloc>(context) : nullptr;
    const core::SupportedLanguage language =
        bloc ? bloc->state().language
             : core::LanguageService::instance().currentLanguageOrEnglish();
    return language == core::SupportedLanguage::chinese;
}

// One row: icon, title, an optional grey value and a small arrow; the whole row clicks.
class AboutRow : public QFrame {
public:
    // Hands the labels back through title and value, because the dialog fills them later and again
    // on each language change. A null value means a row without the grey text. The labels belong
    // to the row through its layout.
    AboutRow(int kind, QLabel*& title, QLabel** value, std::function<void()> onTap)
        : onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(10);
        auto* icon = new QLabel;
        icon->setPixmap(rowIcon(kind));
        icon->setFixedSize(20, 20);
        row->addWidget(icon);
        title = new QLabel;
        title->setTextFormat(Qt::PlainText);
        row->addWidget(title, 1);
        if (value) {
            *value = new QLabel;
            (*value)->setTextFormat(Qt::PlainText);
            (*value)->setStyleSheet(QStringLiteral("color: #86909C;"));
            row->addWidget(*value);
        }
        // The arrow turns with the reading direction.
        auto* arrow = new QLabel(layoutDirection() == Qt::RightToLeft ? QStringLiteral("‹")
                                                                      : QStringLiteral("›"));
        arrow->setStyleSheet(QStringLiteral("color: #86909C; font-size: 16px;"));
        row->addWidget(arrow);
    }
    void tap() {
        if (onTap_) onTap_();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The position is checked because Qt sends the release to the widget that was pressed:
        // dragging off the row before letting go cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            tap();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

AboutUsDialog::AboutUsDialog(QWidget* dialogContext, services::ContactUsService* service,
                             QWidget* parent)
    : QWidget(parent),
      dialogContext_(dialogContext),
      loader_(new ContactAccountsLoader(service, this)) {
    setObjectName(QStringLiteral("aboutUsDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 24, 40, 16);
    column->setSpacing(0);

    logo_ = new widgets::LogoWidget(chineseLogo(dialogContext), this);
    logo_->setObjectName(QStringLiteral("aboutLogo"));
    logo_->setAlignment(Qt::AlignHCenter);
    column->addWidget(logo_);
    column->addSpacing(16);
    versionLine_ = new QLabel;
    versionLine_->setObjectName(QStringLiteral("aboutVersionLine"));
    versionLine_->setTextFormat(Qt::PlainText);
    versionLine_->setAlignment(Qt::AlignHCenter);
    QFont vf = versionLine_->font();
    vf.setPixelSize(13);
    versionLine_->setFont(vf);
    column->addWidget(versionLine_);
    column->addSpacing(16);

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("aboutPanel"));
    // The rules select by object name, so the white background and round corners stay on the panel
    // and don't spread to the labels inside it.
    panel->setStyleSheet(
        QStringLiteral("#aboutPanel { background: white; border-radius: 12px; }"
                       "#aboutDivider { background: #E5E6EB; }"));
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // AboutRow sets title before it is appended, so rowTitles_ keeps the order of kRowTitles.
    // emailValue_ is set in the last round, which is why it may be used only after the loop.
    for (int i = 0; i < 3; ++i) {
        QLabel* title = nullptr;
        auto* row =
            new AboutRow(i, title, i == 2 ? &emailValue_ : nullptr, [this, i] { activateRow(i); });
        row->setObjectName(QStringLiteral("aboutRow%1").arg(i));
        rowTitles_.append(title);
        rows->addWidget(row);
        if (i < 2) {
            auto* line = new QFrame;
            line->setObjectName(QStringLiteral("aboutDivider"));
            line->setFixedHeight(1);
            rows->addWidget(line);
        }
    }
    emailValue_->setObjectName(QStringLiteral("aboutEmail"));
    column->addWidget(panel);
    column->addStretch(1);

    // The shared legal footer, with the year the dialog opens in.
    QWidget* footer = widgets::icpCopyrightWidget(QDate::currentDate().year());
    footer->setObjectName(QStringLiteral("aboutFooter"));
    // The wrapper is read once, here: one set later applies to dialogs built after it. The widget
    // it returns takes the footer's place in the column.
    column->addWidget(footerWrapper() ? footerWrapper()(footer) : footer);

    // Connected before the first load, which waits for showEvent, so no answer can be missed.
    connect(loader_, &ContactAccountsLoader::accountsChanged, this, [this] { refreshEmail(); });
    refreshTexts();
    refreshEmail();

    QPointer<AboutUsDialog> self(this);
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would die with this temporary lambda at the end of the statement.
    auto reading = [](QPointer<AboutUsDialog> self) -> QCoro::Task<void> {
        auto info = DevicePackageInfo::devicePackageInfo();
        auto asking = info->appVersion();
        const QString version = co_await std::move(asking);
        // The dialog may have been closed during the wait; the guarded pointer is then null and no
        // member may be touched.
        if (!self) co_return;
        self->version_ = version;
        self->refreshTexts();
    }(self);
    // The task can be dropped: a QCoro coroutine starts at once and runs on to its end after its
    // handle is gone.
    Q_UNUSED(reading);
}

QString AboutUsDialog::shownEmail() const {
    return emailValue_->text();
}

void AboutUsDialog::activateRow(int index) {
    // The guarded pointer turns null when the outer dialog is destroyed; this widget then serves
    // as the context.
    QWidget* context = dialogContext_ ? dialogContext_.data() : this;
    if (index == 0) {
        auto shown = widgets::AppNavigator::showUserAgreementDialog(context);
        Q_UNUSED(shown);
    } else if (index == 1) {
        auto shown = widgets::AppNavigator::showPrivacyPolicyDialog(context);
        Q_UNUSED(shown);
    } else {
        // Copies the address as it stands on the screen, so before the accounts arrive it is the
        // fallback one.
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(shownEmail());
        widgets::AppToast::success(translated("Copy Success"));
    }
}

void AboutUsDialog::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The bloc is looked up on showing, when the widget has its place in the tree. The flag keeps
    // repeated shows from connecting twice; if no bloc was found it stays false and the next show
    // tries again.
    if (!languageAttached_) {
        if (auto* bloc = widgets::HolderScope::find<core::LanguageBloc>(this)) {
            languageAttached_ = true;
            connect(bloc, &core::LanguageBloc::stateChanged, this,
                    [this] { loader_->load(currentLanguageCode(this)); });
        }
    }
    loader_->load(currentLanguageCode(this));
}

void AboutUsDialog::refreshEmail() {
    // The loader's own language goes first, so the accounts are matched with the language it
    // holds; the current one stands in while that is empty.
    const QString language =
        loader_->languageCode().isEmpty() ? currentLanguageCode(this) : loader_->languageCode();
    const auto account = loader_->accounts()
                             ? services::selectDisplayAccount(*loader_->accounts(), language)
                             : services::ContactUsAccountModel::fallback(language);
    emailValue_->setText(account.displayEmail());
}

void AboutUsDialog::refreshTexts() {
    versionLine_->setText(aboutVersionLine(version_));
    for (int i = 0; i < rowTitles_.size(); ++i)
        widgets::showText(rowTitles_[i], "text", l10n::uiText(kRowTitles[i]));
    logo_->setChinese(chineseLogo(this));
}

void AboutUsDialog::paintEvent(QPaintEvent*) {
    // The content reaches the panel's lower edge: a square fill would cover its round corners.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(widgets::roundedPath(QRectF(rect()), widgets::Corners::bottom(kCornerRadius)),
               QColor(0xF7, 0xF8, 0xFA));
}

void AboutUsDialog::changeEvent(QEvent* event) {
    // version_ is kept in a field so that the line can be rebuilt in the new language without
    // asking for the version again.
    if (event->type() == QEvent::LanguageChange) refreshTexts();
    QWidget::changeEvent(event);
}

void installAboutUs() {
    auto& c = widgets::AppNavigator::contents();
    // An opener already in place stays, so a second call changes nothing.
    if (!c.aboutUs) {
        c.aboutUs = [](QWidget* dialog, QWidget*) -> QWidget* { return new AboutUsDialog(dialog); };
    }
}

void setAboutFooterWrapper(std::function<QWidget*(QWidget* footer)> wrap) {
    footerWrapper() = std::move(wrap);
}

bool aboutFooterWrapperSet() {
    return bool(footerWrapper());
}

}  // namespace qm::pages

#include "moc_about_us_dialog.cpp"
