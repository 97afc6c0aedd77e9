#include "widgets/helpers/aware_views.h"

#include <QEvent>
#include <QVBoxLayout>

#include "core/state/language_bloc.h"
#include "core/state/unit_bloc.h"
#include "l10n/translate_keys.h"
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
    QObject* found = nullptr;
    if (kind_ == Kind::language)
        found = HolderScope::find<core::LanguageBloc>(this);
    else
        found = HolderScope::find<core::UnitBloc>(this);
    if (found == holder_) return;
    if (holder_) disconnect(holder_, nullptr, this, nullptr);
    holder_ = found;
    if (auto* language = qobject_cast<core::LanguageBloc*>(found))
        connect(language, &core::LanguageBloc::stateChanged, this, [this] { rebuild(); });
    if (auto* unit = qobject_cast<core::UnitBloc*>(found))
        connect(unit, &core::UnitBloc::stateChanged, this, [this] { rebuild(); });
    // Built before it was placed under the holder: the content may show another state.
    if (found && rebuildOnNewHolder) rebuild();
}

bool StateAware::event(QEvent* e) {
    // Placed under another view, or shown once a view above was placed: the holder above may
    // be another.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) attach();
    return QWidget::event(e);
}

I18nText::I18nText(QString sourceText, QWidget* parent)
    : QLabel(parent), source_(std::move(sourceText)) {
    setText(l10n::translate(source_));
}

void I18nText::changeEvent(QEvent* event) {
    // The root view posts a language change to every view when the language changes.
    if (event->type() == QEvent::LanguageChange) setText(l10n::translate(source_));
    QLabel::changeEvent(event);
}

namespace {

// Sets its view's tooltip again when the language changes; a child of the view.
class I18nToolTip : public QObject {
public:
    I18nToolTip(QWidget* view, QString source) : QObject(view), source_(std::move(source)) {
        setObjectName(QStringLiteral("i18nToolTip"));
        view->installEventFilter(this);
        apply(view);
    }
    void setSource(QWidget* view, QString source) {
        source_ = std::move(source);
        apply(view);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LanguageChange && watched == parent())
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void apply(QWidget* view) const { view->setToolTip(l10n::translate(source_)); }
    QString source_;
};

}  // namespace

void setI18nToolTip(QWidget* view, const QString& sourceText) {
    if (!view) return;
    for (QObject* child : view->children()) {
        if (auto* tip = dynamic_cast<I18nToolTip*>(child)) {
            tip->setSource(view, sourceText);
            return;
        }
    }
    new I18nToolTip(view, sourceText);
}

}  // namespace qm::widgets

#include "moc_aware_views.cpp"
