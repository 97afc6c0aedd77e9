#pragma once
// Announcements to every template list: templates changed (reload the current page), or the
// signed-in user changed (reload from page 1).

#include <QObject>

namespace qm::library {

class SharedPatternRefreshNotifier : public QObject {
    Q_OBJECT
public:
    static SharedPatternRefreshNotifier& instance();
    int value() const { return value_; }
    void notifyRefresh();

signals:
    void changed(int value);

private:
    int value_ = 0;
};

class SharedPatternRefreshToFirstPageNotifier : public QObject {
    Q_OBJECT
public:
    static SharedPatternRefreshToFirstPageNotifier& instance();
    int value() const { return value_; }
    void notifyRefresh();

signals:
    void changed(int value);

private:
    int value_ = 0;
};

}  // namespace qm::library
