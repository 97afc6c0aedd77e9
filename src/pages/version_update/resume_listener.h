#pragma once
// Tells when the program comes back to the front: its window is activated again, or the
// application becomes active.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qm::pages::detail {

class ResumeListener : public QObject {
    Q_OBJECT
public:
    explicit ResumeListener(QWidget* window, QObject* parent = nullptr);
    ~ResumeListener() override;
    bool resumedAlready() const { return resumed_; }

signals:
    void resumed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fire();
    QPointer<QWidget> window_;
    bool resumed_ = false;
};

}  // namespace qm::pages::detail
