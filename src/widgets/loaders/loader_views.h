#pragma once
// The small views of data that arrives later: the empty view of a list, the error tip with
// its retry button, the refresh icon that spins while a scan runs, the application logo and
// the legal footer, and a retry of a yes/no action.

#include <qcoro/qcorotask.h>

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

#include "widgets/helpers/shown_texts.h"

namespace qm::widgets {

class StateAware;

// A picture at 0.3 of the width over "No data available" (or the caller's text), or over a
// button with that text when given an action; built again on every language change.
class EmptyWidget : public QWidget {
    Q_OBJECT
public:
    // The text is kept by its key: the view builds itself anew in the new language.
    explicit EmptyWidget(std::optional<UiText> content = std::nullopt,
                         std::function<void()> onTap = {}, QWidget* parent = nullptr);
    static EmptyWidget* center(std::optional<UiText> content = std::nullopt,
                               QWidget* parent = nullptr);
    QString shownText() const;
    // The text given; empty for the default one.
    QString content() const { return content_ ? content_->shown() : QString(); }
    void setContent(const UiText& content) { content_ = content; }
    // The height that shows the picture and the text whole at the given width.
    int wholeHeight(int width) const;
    // The text or button of the current build.
    QLabel* text() const { return text_; }
    QWidget* button() const { return button_; }
    StateAware* languageView() const { return aware_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* build(QWidget* context);
    void sizePicture();
    std::optional<UiText> content_;
    std::function<void()> onTap_;
    StateAware* aware_ = nullptr;
    QPointer<QLabel> picture_;
    QPointer<QLabel> text_;
    QPointer<QWidget> button_;
};

// Spins its icon one turn a second while on; off, it snaps back upright.
class RotatingWidget : public QWidget {
    Q_OBJECT
public:
    RotatingWidget(QPixmap icon, bool isRotating, QWidget* parent = nullptr);
    void setRotating(bool rotating);
    bool isRotating() const;
    double turn() const { return turn_; }
    // In logical pixels: a picture drawn for a high-density screen keeps its size.
    QSize sizeHint() const override { return icon_.deviceIndependentSize().toSize(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap icon_;
    double turn_ = 0;
    QVariantAnimation* animation_;
};

// The application logo, 40 high; the Chinese logo for simplified Chinese only.
class LogoWidget : public QLabel {
    Q_OBJECT
public:
    explicit LogoWidget(bool simplifiedChinese, QWidget* parent = nullptr);
    void setChinese(bool simplifiedChinese);
    QString picturePath() const { return path_; }

private:
    QString path_;
};

// The legal footer of the about page: the rights notice with the current year, and a
// reservation notice.
QWidget* icpCopyrightWidget(int year, QWidget* parent = nullptr);

// Repeats a yes/no action up to three times; true at the first success. A failure thrown by
// the action ends the retries and reaches the caller. Each false result writes a console line.
QCoro::Task<bool> retry(std::function<QCoro::Task<bool>()> action,
                        std::function<void(const QString&)> console = {});

}  // namespace qm::widgets
