#pragma once
// Loading overlays and toasts over the main navigator. Start-up installs the program's look:
// a transparent mask, the square loading indicator and a dark grey toast.

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace qm::widgets::ZNSmartDialogUtils {

using Builder = std::function<QWidget*(const QString& message)>;

void setDefaultMaskColor(const QColor& color);
QColor defaultMaskColor();
void setLoadingBuilder(Builder builder);
void setToastBuilder(Builder builder);

// The custom builder's view when one is set, else the plain default.
QWidget* buildLoading(const QString& message);
QWidget* buildToast(const QString& message);

// The program's look: transparent mask, the square indicator, the dark grey toast.
void installAppStyle();
// Back to no custom builders and a dimming mask (tests).
void resetStyle();

// Shows the loading overlay over the host (default: the main navigator); a second call
// replaces the first. The overlay takes every pointer event meant for the views below but
// the reachable ones (a dialog's close button, say), which stay within the pointer's reach.
void showLoading(const QString& message = {}, std::optional<QColor> maskColor = std::nullopt,
                 QWidget* host = nullptr, const QWidgetList& reachable = {});
// The loading overlay with a Cancel button below its indicator, for work the user may stop;
// the button calls `onCancel` (once) and the overlay stays until the work dismisses it. The
// reachable widgets stay within the pointer's reach, as with showLoading.
void showCancellableLoading(const QString& message, std::function<void()> onCancel,
                            QWidget* host = nullptr, const QWidgetList& reachable = {});
void dismissLoading();
bool isLoading();
QWidget* loadingOverlay();

// The widest a toast's box grows before its text wraps.
inline constexpr int kToastWidest = 600;
// The width of a toast's box: one line as wide as the text (`oneLine`, insets included), at
// most `widest`; a text that must wrap gets the narrowest box with as few lines, so the lines
// come out even and no word, or Chinese character, stands alone on the last one.
int toastWidth(int oneLine, int widest, const std::function<int(int)>& heightForWidth);

// One toast at a time over the host, for the display time (2 s by default); a new toast
// replaces the one showing and starts its own time. The alignment places it as (-1, -1) the
// top-left corner to (1, 1) the bottom-right, (0, 0) the centre; a builder of its own makes
// the toast's view instead of the installed one. Toasts never take the pointer or focus.
void showToast(const QString& message, int displayMs = 2000, QWidget* host = nullptr,
               QPointF alignment = QPointF(0, 0), Builder builder = {});
QWidget* currentToast();

}  // namespace qm::widgets::ZNSmartDialogUtils
