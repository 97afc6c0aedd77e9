#pragma once
// Process-wide announcements the font panels listen to: the font table changed, and fonts
// (stored file names or addresses) just became usable.

#include <QObject>
#include <QSet>
#include <QString>

namespace qm::fonts {

class FontNotifiers : public QObject {
    Q_OBJECT
public:
    static FontNotifiers& instance();

    int fontChangeCount() const { return changes_; }
    const QSet<QString>& lastDownloaded() const { return downloaded_; }

    void notifyFontChanged();
    // Empty names are dropped; nothing happens when none is left.
    void notifyFontDownloaded(const QSet<QString>& names);

signals:
    void fontChanged(int count);
    void fontDownloaded(const QSet<QString>& names);

private:
    int changes_ = 0;
    QSet<QString> downloaded_;
};

}  // namespace qm::fonts
