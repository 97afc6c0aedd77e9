#pragma once
// A small radio picture: selected, hovered or unselected. The owner flips the selection.
// Tab reaches it (with a ring round the picture while it has the focus); Space or Enter taps it.

#include "widgets/buttons/pressable.h"

namespace qm::widgets {

struct AssetGenImage;

class AppRadioButton : public Pressable {
    Q_OBJECT
public:
    AppRadioButton(bool selected, std::function<void()> onTap, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool selected() const { return selected_; }
    // The picture shown now: a selected radio ignores hover.
    const AssetGenImage& currentPicture() const;
    // The 20 x 20 picture whole, with room round it for the focus ring: a ring on the picture
    // itself would match the selected picture's own green ring.
    static constexpr int kSide = 24;
    QSize sizeHint() const override { return QSize(kSide, kSide); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool selected_;
};

}  // namespace qm::widgets
