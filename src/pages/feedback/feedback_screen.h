#pragma once
// The feedback page: a question or suggestion with up to three screenshots, a way to contact
// the user and an optional order number, sent to the cloud. A failed send keeps everything.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QWidget>
#include <optional>

#include "services/info_services.h"

class QLabel;
class QHBoxLayout;

namespace qm::widgets {
class AppTextField;
class FormTextField;
class AppButton;
}  // namespace qm::widgets

namespace qm::pages {

struct FeedbackScreenState {
    QString question;
    QString contact;
    QString orderNumber;
    QList<QByteArray> pictures;  // at most kMaxPictures
};

class FeedbackScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPictures = 3;
    static constexpr int kMaxQuestionLength = 500;

    // service: where feedback goes (none: the default one at the time of sending).
    explicit FeedbackScreen(services::FeedbackService* service = nullptr,
                            QWidget* parent = nullptr);

    // Where pages without their own service send; none: the shared cloud client.
    static void setDefaultService(services::FeedbackService* service);

    const FeedbackScreenState& state() const { return state_; }
    widgets::AppTextField* questionField() const;
    widgets::AppTextField* contactField() const;
    widgets::AppTextField* orderField() const;
    QLabel* counter() const { return counter_; }
    widgets::AppButton* submitButton() const { return submit_; }
    // The picture tiles in order, the add tile last while there is room.
    QList<QWidget*> tiles() const;

    // Picks a picture for a tile: index -1 appends, else replaces that picture.
    QCoro::Task<void> pickPicture(int index);
    void removePicture(int index);
    QCoro::Task<void> submit();

    // Re-encodes a picture (JPEG stays JPEG, anything else becomes PNG) and keeps the smaller
    // of the two; undecodable bytes come back as they are.
    static QByteArray shrinkPicture(const QByteArray& bytes, bool jpeg);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildTiles();
    void refreshTexts();
    void showState();
    void placeCounter();

    services::FeedbackService* service_;
    FeedbackScreenState state_;
    bool sending_ = false;
    widgets::FormTextField* question_;
    widgets::FormTextField* contact_;
    widgets::FormTextField* order_;
    QLabel* counter_;
    QHBoxLayout* tilesRow_;
    QList<QWidget*> tiles_;
    QList<QLabel*> titles_;
    widgets::AppButton* submit_;
};

// Puts the page into the home screen's "Feedback" entry.
void installFeedback();

}  // namespace qm::pages
