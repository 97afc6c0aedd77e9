#pragma once
// Views that build their content again whenever the application-wide language or length
// unit changes, and a label that translates its source text itself.

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace qm::widgets {

class StateAware : public QWidget {
    Q_OBJECT
public:
    enum class Kind { language, unit };
    // Finds the state holder above once it is placed; builds at once and on every change.
    StateAware(Kind kind, std::function<QWidget*(QWidget* context)> builder,
               QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    int builds() const { return builds_; }
    void rebuild();

protected:
    bool event(QEvent* event) override;

private:
    void attach(bool rebuildOnNewHolder = true);
    Kind kind_;
    std::function<QWidget*(QWidget*)> builder_;
    QPointer<QWidget> content_;
    QPointer<QObject> holder_;
    int builds_ = 0;
};

inline StateAware* languageAware(std::function<QWidget*(QWidget*)> builder,
                                 QWidget* parent = nullptr) {
    return new StateAware(StateAware::Kind::language, std::move(builder), parent);
}
inline StateAware* unitAware(std::function<QWidget*(QWidget*)> builder, QWidget* parent = nullptr) {
    return new StateAware(StateAware::Kind::unit, std::move(builder), parent);
}

// A label of an English source text shown in the current language, again on every change.
class I18nText : public QLabel {
    Q_OBJECT
public:
    explicit I18nText(QString sourceText, QWidget* parent = nullptr);
    const QString& sourceText() const { return source_; }

private:
    QString source_;
};

// Gives a view the tooltip of an English source text in the current language, again on every
// change: the one place icon-only buttons get the words that say what they do. A view that
// shows no words of its own yet (an icon, a sign) takes them as its name for assistive
// technology too. A second call replaces the source text.
void setI18nToolTip(QWidget* view, const QString& sourceText);

}  // namespace qm::widgets
