#pragma once
// The red dot that says a newer version was found while this version runs. It follows the
// stored marker and takes no space while hidden.

#include <QWidget>
#include <optional>

namespace qm::widgets {

// Shown when the marker names the running version: a marker left by an older version stops
// showing the dot as soon as the newer one runs.
bool shouldShowNewVersionDot(const std::optional<QString>& marker, const QString& runningVersion);

class NewVersionRedDot : public QWidget {
    Q_OBJECT
public:
    explicit NewVersionRedDot(int size = 6, QWidget* parent = nullptr);
    ~NewVersionRedDot() override;

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(const std::optional<QString>& marker);

    int size_;
    int listener_ = 0;
};

}  // namespace qm::widgets
