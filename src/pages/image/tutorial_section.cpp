#include "pages/image/tutorial_section.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "core/settings/app_setting_storage_service.h"
#include "foundation/app_logger.h"
#include "l10n/translate_keys.h"
#include "widgets/dialogs/app_toast.h"

namespace qm::pages {

namespace {

namespace Settings = core::AppSettingStorageService;

QString tr2(const char* text) {
    return l10n::translate(QString::fromUtf8(text));
}

}  // namespace

TutorialSectionWidget::TutorialSectionWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tutorialSection"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 0);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("tutorialBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral(
        "#tutorialBox{border:1px solid #ff9a2e;background:#fff4e8;border-radius:4px}"));
    auto* row = new QHBoxLayout(box);
    auto* text = new QLabel(tr2("如何打印UPS、联邦快递、美国邮政服务、亚马逊等的货运标签?"));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:#ff7a00;font-size:14px"));
    row->addWidget(text, 1);
    auto* close = new QPushButton(tr2("Close"));
    close->setObjectName(QStringLiteral("tutorialCloseButton"));
    close->setFixedHeight(28);
    close->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid #b3b3b3;border-radius:4px;padding:0 10px;"
                       "background:white}"));
    connect(close, &QPushButton::clicked, this,
            [] { Settings::setPdfTutorialEnabledSetting(false); });
    auto* view = new QPushButton(tr2("查看教程"));
    view->setObjectName(QStringLiteral("viewTutorialButton"));
    view->setFixedHeight(28);
    view->setStyleSheet(QStringLiteral(
        "QPushButton{border:none;border-radius:4px;padding:0 10px;background:#ff7a00;"
        "color:white}"));
    connect(view, &QPushButton::clicked, this, &TutorialSectionWidget::viewTutorial);
    row->addWidget(close);
    row->addSpacing(12);
    row->addWidget(view);
    outer->addWidget(box);
    auto& notifier = Settings::pdfTutorialEnabledNotifier();
    listener_ = notifier.listen([this](bool on) { follow(on); });
    follow(notifier.value());
}

TutorialSectionWidget::~TutorialSectionWidget() {
    Settings::pdfTutorialEnabledNotifier().removeListener(listener_);
}

void TutorialSectionWidget::follow(bool enabled) {
    setVisible(enabled);
}

QUrl TutorialSectionWidget::tutorialUrl() {
    return QUrl(QStringLiteral("https://www.quillmark.example/pdfTutorial/#/"));
}

TutorialSectionWidget::UrlOpener& TutorialSectionWidget::urlOpener() {
    static UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

void TutorialSectionWidget::viewTutorial() {
    // The tutorial is a web page: the system browser shows it, not a view of our own.
    if (urlOpener()(tutorialUrl())) return;
    AppLogger::warning(QStringLiteral("no browser opened the tutorial"));
    widgets::AppToast::error(tr2("Unable to open the browser"));
}

}  // namespace qm::pages
