#pragma once
// A reference to one of the program's picture assets by its path ("assets/common/…").

#include <QColor>
#include <QImage>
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
    // The picture read afresh, in the form it is stored in, and not kept in the pixmap cache:
    // for a large picture whose user keeps the copy it shows.
    QImage readUncached() const;

    struct Options {
        std::optional<int> width;
        std::optional<int> height;
        std::optional<QColor> color;  // tints every opaque pixel
        bool smooth = false;          // high filter quality
        // Pixels per logical pixel of the result; the screen's when none is given.
        std::optional<qreal> devicePixelRatio;
    };
    // A label showing the picture at the given size.
    QLabel* image(const Options& options, QWidget* parent = nullptr) const;
    // The same, always drawn with high filter quality.
    QLabel* hqImage(Options options, QWidget* parent = nullptr) const;
    // The picture scaled as the options say.
    QPixmap render(const Options& options) const;
};

namespace Assets {
inline const AssetGenImage closeDialog{QStringLiteral("assets/common/close_dialog.png")};
inline const AssetGenImage closeDialogHover{QStringLiteral("assets/common/close_dialog_hover.png")};
inline const AssetGenImage dialogPop{QStringLiteral("assets/common/dialog_pop.png")};
inline const AssetGenImage dialogPopHover{QStringLiteral("assets/common/dialog_pop_hover.png")};
inline const AssetGenImage addNumber{QStringLiteral("assets/common/add_number.png")};
inline const AssetGenImage addNumberHover{QStringLiteral("assets/common/add_number_hover.png")};
inline const AssetGenImage subNumber{QStringLiteral("assets/common/sub_number.png")};
inline const AssetGenImage subNumberHover{QStringLiteral("assets/common/sub_number_hover.png")};
inline const AssetGenImage radioSelected{QStringLiteral("assets/common/radio_selected.png")};
inline const AssetGenImage radioHover{QStringLiteral("assets/common/radio_hover.png")};
inline const AssetGenImage radioUnselected{QStringLiteral("assets/common/radio_unselected.png")};
inline const AssetGenImage successTip{QStringLiteral("assets/common/success_tip.png")};
inline const AssetGenImage emptyTip{QStringLiteral("assets/common/empty_tip.png")};
inline const AssetGenImage quillmarkLogo{QStringLiteral("assets/common/quillmark_logo.png")};
inline const AssetGenImage quillmarkLogoCn{QStringLiteral("assets/common/quillmark_logo_cn.png")};
inline const AssetGenImage firstPage{QStringLiteral("assets/common/first_page.png")};
inline const AssetGenImage prePage{QStringLiteral("assets/common/pre_page.png")};
inline const AssetGenImage nextPage{QStringLiteral("assets/common/next_page.png")};
inline const AssetGenImage endPage{QStringLiteral("assets/common/end_page.png")};
inline const AssetGenImage morePage{QStringLiteral("assets/common/more_page.png")};
inline const AssetGenImage clearInput{QStringLiteral("assets/common/clear_input.png")};
inline const AssetGenImage expandArrow{QStringLiteral("assets/common/expand_arrow.png")};
inline const AssetGenImage showPwd{QStringLiteral("assets/common/show_pwd.png")};
inline const AssetGenImage showPwdHover{QStringLiteral("assets/common/show_pwd_hover.png")};
inline const AssetGenImage hidePwd{QStringLiteral("assets/common/hide_pwd.png")};
inline const AssetGenImage hidePwdHover{QStringLiteral("assets/common/hide_pwd_hover.png")};
inline const AssetGenImage clearForbidden{QStringLiteral("assets/home/clear_forbidden.png")};
inline const AssetGenImage clearDefault{QStringLiteral("assets/home/clear_default.png")};
inline const AssetGenImage clearHover{QStringLiteral("assets/home/clear_hover.png")};
inline const AssetGenImage clearActive{QStringLiteral("assets/home/clear_active.png")};
inline const AssetGenImage copyInactivated{QStringLiteral("assets/home/copy_inactivated.png")};
inline const AssetGenImage copyActivated{QStringLiteral("assets/home/copy_activated.png")};
inline const AssetGenImage renameInactivated{QStringLiteral("assets/home/rename_inactivated.png")};
inline const AssetGenImage renameActivated{QStringLiteral("assets/home/rename_activated.png")};
inline const AssetGenImage deleteInactivated{QStringLiteral("assets/home/delete_inactivated.png")};
inline const AssetGenImage deleteActivated{QStringLiteral("assets/home/delete_activated.png")};
inline const AssetGenImage dropdownSelected{QStringLiteral("assets/edit_pc/dropdown_selected.png")};
}  // namespace Assets

}  // namespace qm::widgets
