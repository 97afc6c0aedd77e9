#pragma once
// The on/off switch of the switch rows and theme switches. It keeps no value: a tap reports
// the opposite of its value and the owner rebuilds it with the new one.

#include <QWidget>
#include <functional>

#include "widgets/style/ui_tokens.h"

class QVariantAnimation;

namespace qm::widgets {

// The first style is the one every switch uses: a rounded track with a white thumb.
enum class AdaptiveSwitchStyle { rounded, standard, box };
enum class AdaptiveSwitchState { normal, disabled };

struct AdaptiveSwitchConfig {
    bool value = false;
    std::function<void(bool)> onChanged;
    AdaptiveSwitchState state = AdaptiveSwitchState::normal;
    int height = 28;
    AdaptiveSwitchStyle style = AdaptiveSwitchStyle::rounded;
    QRgb activeColor = Ui::kAccent;
    QRgb inactiveColor = Ui::kFillHover;
    int durationMs = Ui::kStateAnimationMs;
};

class AdaptiveSwitch : public QWidget {
    Q_OBJECT
public:
    explicit AdaptiveSwitch(AdaptiveSwitchConfig config, QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const { return config_.value; }
    QColor trackColor() const;
    QSize sizeHint() const override;
    void toggle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AdaptiveSwitchConfig config_;
    double position_;  // 0 off … 1 on, animated
    QVariantAnimation* animation_;
};

}  // namespace qm::widgets
