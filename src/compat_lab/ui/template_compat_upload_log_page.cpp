#include "compat_lab/ui/template_compat_upload_log_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "compat_lab/host/compat_lab_host.h"
#include "widgets/navigator.h"

namespace qm::compat_lab {

TemplateCompatUploadLogPage::TemplateCompatUploadLogPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("templateCompatUploadLogPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#templateCompatUploadLogPage { background: white; }"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    auto* back = new QPushButton(QStringLiteral("‹"));
    back->setFlat(true);
    back->setFixedWidth(32);
    connect(back, &QPushButton::clicked, this, [this] {
        if (auto* nav = widgets::Navigator::of(this)) nav->removeRoute(this);
    });
    bar->addWidget(back);
    auto* title = new QLabel(QStringLiteral("上传记录"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    bar->addWidget(title, 1);
    auto* clean = new QPushButton(QStringLiteral("清理本次上传"));
    clean->setObjectName(QStringLiteral("labCleanUp"));
    connect(clean, &QPushButton::clicked, this, [this] { cleanUp(); });
    bar->addWidget(clean);
    outer->addLayout(bar);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    list_ = new QVBoxLayout(host);
    list_->setContentsMargins(16, 8, 16, 16);
    scroll->setWidget(host);
    outer->addWidget(scroll, 1);
    connect(&TemplateCompatDebugStore::instance(), &TemplateCompatDebugStore::logsChanged, this,
            [this] { rebuild(); });
    rebuild();
}

void TemplateCompatUploadLogPage::rebuild() {
    while (auto* item = list_->takeAt(0)) {
        if (auto* w = item->widget()) w->deleteLater();
        delete item;
    }
    const auto& logs = TemplateCompatDebugStore::instance().logs();
    if (logs.isEmpty()) list_->addWidget(new QLabel(QStringLiteral("暂无上传记录")));
    for (int i = 0; i < logs.size(); ++i) {
        const auto& e = logs[i];
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("labLogEntry"));
        card->setStyleSheet(
            QStringLiteral("#labLogEntry { border: 1px solid #E5E6EB; border-radius: 6px; }"));
        auto* row = new QHBoxLayout(card);
        QString text = (e.success ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + e.name +
                       QStringLiteral("\n[") + e.layer + QLatin1Char('/') + e.group +
                       QStringLiteral("] ");
        text += e.success ? QStringLiteral("cloudId：") + e.cloudId
                          : QStringLiteral("失败：") + e.message.value_or(QString());
        auto* l = new QLabel(text);
        l->setWordWrap(true);
        l->setStyleSheet(e.success ? QStringLiteral("color: #1D2129;")
                                   : QStringLiteral("color: #F53F3F;"));
        row->addWidget(l, 1);
        if (e.success && e.record) {
            auto* open = new QPushButton(QStringLiteral("打开"));
            open->setObjectName(QStringLiteral("labLogOpen_") + QString::number(i));
            connect(open, &QPushButton::clicked, this, [this, i] { openEntry(i); });
            row->addWidget(open);
        }
        list_->addWidget(card);
    }
    list_->addStretch(1);
}

void TemplateCompatUploadLogPage::openEntry(int index) {
    const auto& logs = TemplateCompatDebugStore::instance().logs();
    if (index < 0 || index >= logs.size() || !logs[index].record) return;
    const auto& host = labHost();
    if (host.openCloudRecord) host.openCloudRecord(this, *logs[index].record);
}

void TemplateCompatUploadLogPage::cleanUp() {
    const QStringList ids = TemplateCompatDebugStore::instance().successfulIds();
    if (ids.isEmpty()) {
        labHost().toast(QStringLiteral("本次没有需要清理的上传"));
        return;
    }
    auto run = [](QPointer<TemplateCompatUploadLogPage> self,
                  QStringList ids) -> QCoro::Task<void> {
        auto deleting = labHost().deleteCloud(ids);
        const bool ok = co_await std::move(deleting);
        if (ok) TemplateCompatDebugStore::instance().clear();
        labHost().toast(ok ? QStringLiteral("已清理 ") + QString::number(ids.size()) +
                                 QStringLiteral(" 条上传")
                           : QStringLiteral("清理失败"));
        Q_UNUSED(self);
    };
    auto started = run(QPointer<TemplateCompatUploadLogPage>(this), ids);
    Q_UNUSED(started);
}

}  // namespace qm::compat_lab
