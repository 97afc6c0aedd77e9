#pragma once
// A reference to one of the program's picture assets by its path ("assets/common/…").

#include <QColor>
#include <QPixmap>
#include <QString>
#include <optional>

class QLabel;
class QWidget;

namespace qm::widgets {

struct AssetGenImage {
    QString path;

    // The picture as loaded from the program's resources; null when it is missing.
    QPixmap pixmap() const;

    struct Options {
        std::optional<int> width;
        std::optional<int> height;
        std::optional<QColor> color;  // tints every opaque pixel
        bool smooth = false;          // high filter quality
    };
    // A label showing the picture at the given size.
    QLabel* image(const Options& options, QWidget* parent = nullptr) const;
    // The same, always drawn with high filter quality.
    QLabel* hqImage(Options options, QWidget* parent = nullptr) const;
    // The picture scaled as the options say.
    QPixmap render(const Options& options) const;
};

namespace Assets {
inline const AssetGenImage dialogPop{QStringLiteral("assets/common/dialog_pop.png")};
inline const AssetGenImage dialogPopHover{QStringLiteral("assets/common/dialog_pop_hover.png")};
inline const AssetGenImage closeDialog{QStringLiteral("assets/common/close_dialog.png")};
inline const AssetGenImage closeDialogHover{QStringLiteral("assets/common/close_dialog_hover.png")};
}  // namespace Assets

}  // namespace qm::widgets
