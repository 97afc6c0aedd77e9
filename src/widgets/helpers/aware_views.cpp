#include "widgets/helpers/aware_views.h"

#include <QEvent>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/state/language_bloc.h"
#include "core/state/unit_bloc.h"
#include "l10n/translate_keys.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/holder_scope.h"

namespace qm::widgets {

StateAware::StateAware(Kind kind, std::function<QWidget*(QWidget*)> builder, QWidget* parent)
    : QWidget(parent), kind_(kind), builder_(std::move(builder)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    attach(false);
    rebuild();
}

void StateAware::rebuild() {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = builder_ ? builder_(this) : nullptr;
    if (content_) {
        layout()->addWidget(content_);
        // In place at once, not on the layout's queued show.
        if (isVisible()) content_->show();
    }
    ++builds_;
}

void StateAware::attach(bool rebuildOnNewHolder) {
    // The language reaches every view through its LanguageChange.
    if (kind_ == Kind::language) return;
    QObject* found = HolderScope::find<core::UnitBloc>(this);
    if (found == holder_) return;
    if (holder_) disconnect(holder_, nullptr, this, nullptr);
    holder_ = found;
    if (auto* unit = qobject_cast<core::UnitBloc*>(found))
        connect(unit, &core::UnitBloc::stateChanged, this, [this] { rebuild(); });
    // Built before it was placed under the holder: the content may show another state.
    if (found && rebuildOnNewHolder) rebuild();
}

bool StateAware::event(QEvent* e) {
    // Placed under another view, or shown once a view above was placed: the holder above may
    // be another.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) attach();
    if (e->type() == QEvent::LanguageChange && kind_ == Kind::language) rebuild();
    return QWidget::event(e);
}

I18nText::I18nText(QString sourceText, QWidget* parent)
    : QLabel(parent), source_(std::move(sourceText)) {
    showText(this, "text", l10n::uiText(source_));
}

void setI18nToolTip(QWidget* view, const QString& sourceText) {
    showText(view, "toolTip", l10n::uiText(sourceText));
    // A view that shows no words of its own (an icon, a sign) is said by those of its tip.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]"));
    if (!view->property("text").toString().contains(word))
        showText(view, "accessibleName", l10n::uiText(sourceText));
}

}  // namespace qm::widgets

#include "moc_aware_views.cpp"
