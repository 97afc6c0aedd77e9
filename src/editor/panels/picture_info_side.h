#pragma once
// The material and picture panels and the filter parameter slider.

#include <QSlider>
#include <QWidget>

#include "editor/panels/panel_editor.h"
#include "ribbonjet/dithers/dither_alg.h"

class QLabel;

namespace qm::panels {

// One tunable parameter of a filter; reports once, when a drag ends.
class FilterParamsSlider : public QWidget {
    Q_OBJECT
public:
    FilterParamsSlider(rj::dithers::DitherParams params, std::function<void(double)> onReleased,
                       QWidget* parent = nullptr);
    // A different descriptor resets the value; an equal one keeps it.
    void setParams(const rj::dithers::DitherParams& params);
    double value() const { return value_; }
    QSlider* slider() const { return slider_; }

    // (max − min) / step with the fraction dropped; no step counts as 1.
    static int divisions(const rj::dithers::DitherParams& p);
    // At most two decimals, trailing zeros and point removed.
    static QString valueText(double v);

private:
    void sync();
    rj::dithers::DitherParams params_;
    double value_ = 0;
    std::function<void(double)> onReleased_;
    QSlider* slider_ = nullptr;
    QLabel* label_ = nullptr;
};

class MaterialInfoSide : public QWidget {
    Q_OBJECT
public:
    MaterialInfoSide(const model::DrawAttributeItem& element, PanelEditor* editor,
                     QWidget* parent = nullptr);
};

class PictureInfoSide : public QWidget {
    Q_OBJECT
public:
    PictureInfoSide(const model::DrawAttributeItem& element, PanelEditor* editor,
                    QWidget* parent = nullptr);

    struct StyleTab {
        QString title;
        std::shared_ptr<const rj::dithers::DitherAlg> alg;
    };
    // "Original Image", "B/W", "Dither Image", made anew each time.
    static std::vector<StyleTab> filterTabs();
    // The first parameter of the algorithm, none for the integral filter or no parameters.
    static std::optional<rj::dithers::DitherParams> currentDitherParams(
        const rj::dithers::DitherAlg* alg);
};

}  // namespace qm::panels
