#pragma once
// The run's uploads, newest first: each entry's outcome and cloud id, opening a successful one
// in an editor tab, and deleting every template the run created.

#include <QWidget>

class QVBoxLayout;

namespace qm::compat_lab {

class TemplateCompatUploadLogPage : public QWidget {
    Q_OBJECT
public:
    explicit TemplateCompatUploadLogPage(QWidget* parent = nullptr);

    // Opens the entry at that position of the log (newest first) through the host.
    void openEntry(int index);
    // Deletes the successful uploads in one request; on success the log is emptied.
    void cleanUp();

signals:
    void cleanUpFinished();

private:
    void rebuild();
    QVBoxLayout* list_ = nullptr;
};

}  // namespace qm::compat_lab
