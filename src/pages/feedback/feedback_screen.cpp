/*
 * Collects a question, pictures, a contact and an order number, and sends them to the feedback
 * service. The fields write each change into state_, while pictures are changed there first and
 * the tile row is then rebuilt from it. Picking and sending are coroutines that may outlive the
 * page, so they hold a guarded pointer and check it before touching the page after the long waits.
 * A successful send clears state_ and showState() copies the empty values back into the widgets; a
 * failed one leaves the input in place.
 */
#include "pages/feedback/feedback_screen.h"

#include <qcoro/qcorofuture.h>

#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/http/network_exception.h"
#include "core/settings/file_util.h"
#include "foundation/app_logger.h"
#include "foundation/platform/device_package_info.h"
#include "l10n/translate_keys.h"
#include "pages/main_tab/home_screen.h"
#include "widgets/buttons/app_button.h"
#include "widgets/dialogs/app_toast.h"
#include "widgets/forms/app_text_field.h"
#include "widgets/forms/form_text_field.h"
#include "widgets/image_picker_util.h"
#include "widgets/smart_dialog_utils.h"

namespace qm::pages {

namespace {

QString translated(const char* source) {
    return l10n::translate(QString::fromUtf8(source));
}

constexpr int kTileSize = 109;

// Returns a reference to the static pointer so that setDefaultService() can assign through it.
// submit() reads it at sending time, so a service set after the page was built still counts.
services::FeedbackService*& defaultService() {
    static services::FeedbackService* service = nullptr;
    return service;
}
const QSize kPickBound(1080, 1080);

// One picture tile, or the add tile when it has no picture.
class FeedbackUploadImageItem : public QFrame {
public:
    // The class has no Q_OBJECT and so no signals of its own; clicks are reported through the two
    // callbacks.
    FeedbackUploadImageItem(std::optional<QByteArray> bytes, std::function<void()> onPick,
                            std::function<void()> onDelete)
        : onPick_(std::move(onPick)) {
        // The size must be fixed first, because the cropping below reads size(), width() and
        // height().
        setFixedSize(kTileSize, kTileSize);
        setCursor(Qt::PointingHandCursor);
        if (bytes) {
            setObjectName(QStringLiteral("pictureTile"));
            QImage image;
            image.loadFromData(*bytes);
            // Bytes that cannot be decoded leave picture_ null. The tile is then painted like the
            // add tile but keeps its delete button.
            if (!image.isNull()) {
                // Cover the square, cropped at the centre.
                const QImage scaled =
                    image.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                // A 200x100 picture is scaled to 218x109, then cut from x = (218 - 109) / 2 = 54
                // and y = 0 to 109x109.
                picture_ = QPixmap::fromImage(scaled.copy((scaled.width() - width()) / 2,
                                                          (scaled.height() - height()) / 2, width(),
                                                          height()));
            }
            auto* remove = new QToolButton(this);
            remove->setObjectName(QStringLiteral("deletePicture"));
            remove->setText(QStringLiteral("×"));
            remove->setFixedSize(20, 20);
            remove->move(width() - 22, 2);
            remove->setStyleSheet(QStringLiteral(
                "QToolButton { background: rgba(0,0,0,0.55); color: white; border: none;"
                " border-radius: 10px; font-size: 14px; }"));
            QObject::connect(remove, &QToolButton::clicked, this, [onDelete] {
                if (onDelete) onDelete();
            });
        } else {
            setObjectName(QStringLiteral("addPictureTile"));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!picture_.isNull()) {
            // The clip rounds the corners of the picture, which has exactly the tile's size and so
            // leaves nothing else to paint.
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), 6, 6);
            p.setClipPath(clip);
            p.drawPixmap(0, 0, picture_);
            return;
        }
        p.setPen(QPen(QColor(0xE5, 0xE6, 0xEB), 1));
        p.setBrush(QColor(0xF7, 0xF8, 0xFA));
        // Moving the edges in by half a pixel keeps the whole one pixel outline inside the widget;
        // on the bare rectangle half of it would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // Upload arrow over the caption.
        p.setPen(QPen(QColor(0x86, 0x90, 0x9C), 1.6));
        // The shaft runs from y = 30 to 50 and the base line lies at 54, which leaves the caption
        // its room from 62 down.
        const QPointF c(width() / 2.0, 40);
        p.drawLine(c + QPointF(0, -10), c + QPointF(0, 10));
        p.drawLine(c + QPointF(0, -10), c + QPointF(-6, -4));
        p.drawLine(c + QPointF(0, -10), c + QPointF(6, -4));
        p.drawLine(c + QPointF(-10, 14), c + QPointF(10, 14));
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        // A long caption wraps inside the tile rather than being cut at its sides.
        p.drawText(QRect(6, 62, width() - 12, height() - 66),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   translated("Click to upload"));
    }
    // A press that is dragged off the tile before release picks nothing. The delete button handles
    // its own mouse events, so deleting does not open the picker as well.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onPick_)
            onPick_();
    }

private:
    QPixmap picture_;
    std::function<void()> onPick_;
};

// Registers the new label in the list in the order of the calls; refreshTexts() relies on that
// order when it sets the texts by index.
QLabel* formTitle(QList<QLabel*>& titles) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::RichText);
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    titles.append(label);
    return label;
}

// Texts are escaped before the markup is put around them, so a "<" in a translation shows as a
// character. A required title gets a red asterisk in front, and the optional sub text follows in
// grey.
QString titleHtml(const QString& title, bool required, const QString& sub = {}) {
    QString html = title.toHtmlEscaped();
    if (required) html = QStringLiteral("<span style='color:#F53F3F'>*</span> ") + html;
    if (!sub.isEmpty())
        html += QStringLiteral("<span style='color:#86909C'>%1</span>").arg(sub.toHtmlEscaped());
    return html;
}

}  // namespace

FeedbackScreen::FeedbackScreen(services::FeedbackService* service, QWidget* parent)
    : QWidget(parent), service_(service) {
    setObjectName(QStringLiteral("feedbackScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(40, 24, 40, 24);
    column->setSpacing(10);

    column->addWidget(formTitle(titles_));
    // The page's texts are form fields: while one has the caret no shortcut takes the keys.
    question_ = new widgets::FormTextField(
        {.hintText = translated("Please input"),
         .onChanged =
             [this](const QString& text) {
                 // state_ follows the field on each change, so submit() can read it without asking
                 // the widgets.
                 state_.question = text;
                 counter_->setText(
                     QStringLiteral("%1/%2").arg(text.size()).arg(kMaxQuestionLength));
             },
         .maxLines = 8,
         .height = 190,
         .maxLength = kMaxQuestionLength});
    question_->setObjectName(QStringLiteral("questionField"));
    // The counter is a child of the field and in no layout, so it floats over the text area and
    // has to be positioned by hand in placeCounter().
    counter_ = new QLabel(QStringLiteral("0/%1").arg(kMaxQuestionLength), question_);
    counter_->setObjectName(QStringLiteral("questionCounter"));
    counter_->setStyleSheet(QStringLiteral("color: #86909C; font-size: 12px;"));
    counter_->setAlignment(Qt::AlignRight);
    // The field's width follows the page, so its resize events are watched to keep the counter in
    // the corner.
    question_->installEventFilter(this);
    column->addWidget(question_);
    column->addSpacing(12);

    column->addWidget(formTitle(titles_));
    auto* tilesHost = new QWidget;
    tilesRow_ = new QHBoxLayout(tilesHost);
    tilesRow_->setContentsMargins(0, 0, 0, 0);
    tilesRow_->setSpacing(12);
    auto* tilesScroll = new QScrollArea;
    tilesScroll->setFrameShape(QFrame::NoFrame);
    tilesScroll->setWidgetResizable(true);
    // 109 + 4 = 113 pixels hold one row of tiles. With the vertical bar off, tiles that do not fit
    // are reached by scrolling sideways.
    tilesScroll->setFixedHeight(kTileSize + 4);
    tilesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tilesScroll->setWidget(tilesHost);
    column->addWidget(tilesScroll);
    column->addSpacing(12);

    column->addWidget(formTitle(titles_));
    contact_ = new widgets::FormTextField(
        {.hintText = translated("Please input"),
         .onChanged = [this](const QString& text) { state_.contact = text; },
         .height = 44,
         .showClearButton = true});
    contact_->setObjectName(QStringLiteral("contactField"));
    column->addWidget(contact_);
    column->addSpacing(12);

    column->addWidget(formTitle(titles_));
    order_ = new widgets::FormTextField(
        {.hintText = translated("Please input"),
         .onChanged = [this](const QString& text) { state_.orderNumber = text; },
         .height = 44,
         .showClearButton = true});
    order_->setObjectName(QStringLiteral("orderField"));
    column->addWidget(order_);
    column->addSpacing(20);

    submit_ = widgets::AppButton::primary(
        [this] {
            // Dropping the returned task does not cancel the coroutine; it runs on to its end.
            auto sending = submit();
            Q_UNUSED(sending);
        },
        translated("Submit"));
    submit_->setObjectName(QStringLiteral("submitButton"));
    column->addWidget(submit_);
    column->addStretch(1);
    // Must come after the four formTitle() calls and the creation of the tile row, since these two
    // methods use them without a check.
    refreshTexts();
    rebuildTiles();
}

void FeedbackScreen::setDefaultService(services::FeedbackService* service) {
    defaultService() = service;
}

// Includes the add tile at the end while there is room for another picture, so the count can be
// one more than the pictures.
QList<QWidget*> FeedbackScreen::tiles() const {
    return tiles_;
}

void FeedbackScreen::refreshTexts() {
    // The indexes follow the order in which the constructor made the titles: question, pictures,
    // contact, order number. A title added in between shifts the later ones.
    titles_[0]->setText(titleHtml(translated("Questions and Suggestions"), true));
    titles_[1]->setText(
        titleHtml(translated("Screenshots of Question"), false,
                  QStringLiteral(" (") +
                      l10n::translateWithArgs(QStringLiteral("Upload a maximum of %s images"),
                                              {QString::number(kMaxPictures)}) +
                      QStringLiteral(")")));
    titles_[2]->setText(titleHtml(translated("Email or Phone number"), true));
    titles_[3]->setText(titleHtml(translated("Order number"), false));
}

void FeedbackScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refreshTexts();
    QWidget::changeEvent(event);
}

// Passes the event on after placing the counter, so the field still handles its own resize.
bool FeedbackScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == question_ && event->type() == QEvent::Resize) placeCounter();
    return QWidget::eventFilter(watched, event);
}

widgets::AppTextField* FeedbackScreen::questionField() const {
    return question_->field();
}

widgets::AppTextField* FeedbackScreen::contactField() const {
    return contact_->field();
}

widgets::AppTextField* FeedbackScreen::orderField() const {
    return order_->field();
}

// In a field of 400x190 the counter lands at (310, 166) with 78x18, which leaves 12 pixels to the
// right and 6 below. Raising it keeps it above the field's other children.
void FeedbackScreen::placeCounter() {
    counter_->setGeometry(question_->width() - 90, question_->height() - 24, 78, 18);
    counter_->raise();
}

// The way back from state_ to the widgets, used after the state was replaced as a whole.
void FeedbackScreen::showState() {
    question_->setText(state_.question);
    contact_->setText(state_.contact);
    order_->setText(state_.orderNumber);
    counter_->setText(QStringLiteral("%1/%2").arg(state_.question.size()).arg(kMaxQuestionLength));
    placeCounter();
    rebuildTiles();
}

void FeedbackScreen::rebuildTiles() {
    for (QWidget* tile : tiles_) {
        tilesRow_->removeWidget(tile);
        // Deleted later because a rebuild can start from this tile's own delete button, whose
        // click handler is still running.
        tile->deleteLater();
    }
    tiles_.clear();
    QPointer<FeedbackScreen> self(this);
    // Each tile's callbacks carry its position, so any change to the pictures must be followed by
    // a rebuild or a click would reach the wrong one.
    for (int i = 0; i < state_.pictures.size(); ++i) {
        auto* tile = new FeedbackUploadImageItem(
            state_.pictures[i],
            [self, i] {
                if (!self) return;
                auto picking = self->pickPicture(i);
                Q_UNUSED(picking);
            },
            [self, i] {
                if (self) self->removePicture(i);
            });
        tiles_.append(tile);
        tilesRow_->addWidget(tile);
    }
    // The add tile disappears at the limit and returns after a deletion. Its index -1 matches no
    // picture, so pickPicture() appends.
    if (state_.pictures.size() < kMaxPictures) {
        auto* add = new FeedbackUploadImageItem(std::nullopt,
                                                [self] {
                                                    if (!self) return;
                                                    auto picking = self->pickPicture(-1);
                                                    Q_UNUSED(picking);
                                                },
                                                {});
        tiles_.append(add);
        tilesRow_->addWidget(add);
    }
    tilesRow_->addStretch(1);
    // The stretch of the last build goes too.
    for (int i = tilesRow_->count() - 1; i >= 0; --i) {
        QLayoutItem* item = tilesRow_->itemAt(i);
        // Tiles are added behind the old stretch. With one picture the row is old stretch,
        // picture, add tile, new stretch: item 3 is last and stays, item 0 goes. Walking backwards
        // keeps the remaining indexes valid, and takeAt() hands over the item, so it is deleted
        // here.
        if (item->spacerItem() && i != tilesRow_->count() - 1) delete tilesRow_->takeAt(i);
    }
}

void FeedbackScreen::removePicture(int index) {
    if (index < 0 || index >= state_.pictures.size()) return;
    state_.pictures.removeAt(index);
    rebuildTiles();
}

// Encodes the picture again in its own kind and returns whichever version is smaller; the pixel
// size stays as it is. Bytes that cannot be decoded or encoded come back unchanged, and so does a
// 300 KB picture that would grow to 340 KB. It uses no member, which lets pickPicture() run it on
// a worker thread.
QByteArray FeedbackScreen::shrinkPicture(const QByteArray& bytes, bool jpeg) {
    QImage image;
    if (!image.loadFromData(bytes)) return bytes;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, jpeg ? "JPEG" : "PNG")) return bytes;
    return out.size() < bytes.size() ? out : bytes;
}

// Replaces the picture at index, or appends one when the index matches none. Cancelling or a
// failure leaves the pictures as they were.
QCoro::Task<void> FeedbackScreen::pickPicture(int index) {
    QPointer<FeedbackScreen> self(this);
    std::optional<QByteArray> picked;
    try {
        // The picker is told to leave the loading overlay up, because saving and encoding still
        // follow; it is closed after the try block.
        auto picking = widgets::PcImagePickerUtil::pickSingleImage(
            this, {.maxSize = kPickBound, .showLoading = true, .dismissLoadingWhenDone = false});
        auto result = co_await std::move(picking);
        if (result) {
            const QByteArray head = [&] {
                QFile f(result->second);
                return f.open(QIODevice::ReadOnly) ? f.read(64) : QByteArray();
            }();
            // JPEG files begin with these three bytes. Everything else, including a file that
            // cannot be opened and so gives an empty head, is handled as PNG.
            const bool jpeg = head.startsWith("\xFF\xD8\xFF");
            // A cache copy under a random name, as picked.
            auto saving = core::FileUtil::saveToCacheFile(
                result->first.fileBytes, jpeg ? QStringLiteral("jpg") : QStringLiteral("png"));
            co_await std::move(saving);
            const QByteArray bytes = result->first.fileBytes;
            // Encoding a large picture would block the interface, so it runs in the thread pool.
            // The lambda holds its own copy of the bytes and does not depend on the page.
            auto encoding = QtConcurrent::run([bytes, jpeg] { return shrinkPicture(bytes, jpeg); });
            picked = co_await encoding;
        }
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("📷 feedback picture not taken"),
                         QString::fromUtf8(e.what()));
        picked.reset();
    }
    // Comes before the check of self, so the overlay also closes when the page is gone, nothing
    // was picked or an exception was caught.
    widgets::ZNSmartDialogUtils::dismissLoading();
    if (!self || !picked) co_return;
    // Checked again because pictures may have been removed during the waits. If index 2 was to be
    // replaced but two pictures are left, the new one is appended, provided the limit allows it.
    if (index >= 0 && index < state_.pictures.size()) {
        state_.pictures[index] = *picked;
    } else if (state_.pictures.size() < kMaxPictures) {
        state_.pictures.append(*picked);
    }
    rebuildTiles();
}

// Checks the two required fields, sends a copy of the state and reports the outcome as a toast.
QCoro::Task<void> FeedbackScreen::submit() {
    if (sending_) co_return;
    // Trimming serves the check alone: a text of blanks is refused, while a valid one is sent as
    // typed.
    if (state_.question.trimmed().isEmpty()) {
        widgets::AppToast::warning(translated("Please input questions or suggestions"));
        co_return;
    }
    if (state_.contact.trimmed().isEmpty()) {
        widgets::AppToast::warning(translated("Please input email or phone number"));
        co_return;
    }
    // Set before the first wait, so a second click during sending returns at the top and does not
    // send twice.
    sending_ = true;
    QPointer<FeedbackScreen> self(this);
    widgets::ZNSmartDialogUtils::showLoading();
    // A copy, so edits made while the request runs do not change what is sent, and the data
    // outlives a closed page.
    const FeedbackScreenState sent = state_;
    try {
        auto info = DevicePackageInfo::devicePackageInfo();
        auto reading = info->systemVersion();
        const QString systemVersion = co_await std::move(reading);
        // Lives in the coroutine's frame and so lasts through the wait for the answer. It serves
        // when neither the constructor nor setDefaultService() gave a service, in that order of
        // preference.
        services::FeedbackService shared;
        services::FeedbackService* service = service_           ? service_
                                             : defaultService() ? defaultService()
                                                                : &shared;
        auto sending = service->recordFeedBack(sent.contact, sent.question, sent.pictures,
                                               sent.orderNumber, systemVersion);
        const auto answer = co_await std::move(sending);
        // If the page was closed meanwhile, the answer is dropped without a toast. The service's
        // own message goes before the general text when it has one.
        if (self) {
            const QString msg = answer.msg.value_or(QString());
            if (answer.success) {
                state_ = {};
                showState();
                widgets::AppToast::success(msg.isEmpty() ? translated("Save Successful") : msg);
            } else {
                widgets::AppToast::error(msg.isEmpty() ? translated("Save Failed") : msg);
            }
        }
    } catch (const core::NetworkException& e) {
        // The details are preferred to the general message when the exception carries them.
        widgets::AppToast::error(e.details().value_or(e.message()));
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("✉️ feedback not sent"), QString::fromUtf8(e.what()));
        widgets::AppToast::error(translated("Data Error"));
    }
    // Reached after success and after both handlers, so the overlay does not stay up. The flag
    // belongs to the page and is reset only while that exists, which allows another try after a
    // failure.
    widgets::ZNSmartDialogUtils::dismissLoading();
    if (self) sending_ = false;
}

void installFeedback() {
    // Registers a factory. The page it makes has no service of its own and falls back as submit()
    // describes.
    HomeFunctionEntryData::installPage(HomeEntry::feedback, [] { return new FeedbackScreen; });
}

}  // namespace qm::pages

#include "moc_feedback_screen.cpp"
