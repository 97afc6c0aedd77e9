#pragma once
// A picture from a web address, shown through the program's network file cache: fetched once
// and kept on disk, so a view built again shows it without the network. Until the file is
// there, and whenever it cannot be fetched or drawn, the placeholder shows. The file is read
// and decoded (a drawing drawn) on the picture pool, never on the window's thread. A drawing
// is drawn at the size the view shows it (times the screen's pixel ratio), and drawn again
// when the view grows or shrinks well below it; work for a view that is gone is dropped.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace rj::dithers {
class PictureCancel;
}

namespace qm::widgets {

enum class ImageFormat { svg, raster };

// How the picture fits its box.
enum class ImageFit { contain, fitHeight };

struct NetworkCacheImageConfig {
    QString url;
    ImageFit fit = ImageFit::contain;
    // Taken over by the view; none shows an empty box.
    QWidget* placeholder = nullptr;
    ImageFormat format = ImageFormat::raster;
    std::optional<int> height;
    Qt::Alignment alignment = Qt::AlignCenter;
    // The box's corners are rounded to this radius; 0 keeps them square.
    double cornerRadius = 0;
    // The local file of an address; the program's network file cache by default.
    std::function<QCoro::Task<std::optional<QString>>(QString url)> getFile;
};

class NetworkCacheImage : public QWidget {
    Q_OBJECT
public:
    enum class State { pending, shown, failed };

    explicit NetworkCacheImage(NetworkCacheImageConfig config, QWidget* parent = nullptr);
    ~NetworkCacheImage() override;

    const QString& url() const { return config_.url; }
    State state() const { return state_; }
    QWidget* placeholder() const { return placeholder_; }
    // The picture drawn at the given size, as the view draws it; null while none is shown.
    QImage rendered(QSize size) const;
    // The pixels the picture is held at (a drawing: as large as the view shows it).
    QSize heldSize() const { return image_.size(); }
    QSize sizeHint() const override;

signals:
    // The answer came: the picture shows, or the placeholder stays.
    void settled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> load();
    // A drawing drawn again when the view asks for another size than it has.
    void drawAgainIfResized();
    QCoro::Task<void> drawAgain(QSize size);
    QSize drawingSize(QSizeF natural) const;
    void settle(State state);
    QRectF target(const QRectF& box, QSizeF natural) const;
    void paintPicture(QPainter& painter, const QRectF& box) const;

    NetworkCacheImageConfig config_;
    State state_ = State::pending;
    QPointer<QWidget> placeholder_;
    QImage image_;  // a drawing drawn on the picture pool at drawingSize()
    QSizeF natural_;
    QString file_;                                        // of a drawing, to draw it again
    bool drawing_ = false;                                // a drawing is being drawn again
    std::unique_ptr<rj::dithers::PictureCancel> cancel_;  // cancelled as the view goes
};

// Picture bytes from the network (avatars, previews), decoded within the picture limits: null
// when they are no accepted picture, damaged or too large.
QImage decodeNetworkPicture(const QByteArray& bytes);
// The same for a file of the network file cache; one beyond 8 MB is left unread.
QImage decodeCachedPictureFile(const QString& file);
// The two above on the picture pool, for the window's thread: awaited, never run there.
QCoro::Task<QImage> decodeNetworkPictureAsync(QByteArray bytes);
QCoro::Task<QImage> decodeCachedPictureFileAsync(QString file);

// An SVG picture fitted inside its box and centred, on a light grey box until it shows.
NetworkCacheImage* myNetworkCacheImage(const QString& url, QWidget* parent = nullptr);

}  // namespace qm::widgets
