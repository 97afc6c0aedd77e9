#pragma once
// The home tab: a side bar of entry points (own and shared templates, the picture and PDF
// workbenches, feedback, contact) with the sign-in tip, "New" and the shortcuts entry; the
// chosen entry's page fills the rest.

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/records/user_model.h"

namespace qm::pages {

enum class HomeEntry { localLabel, cloudLabel, sharedLabel, pdf, picture, feedback, contactUs };

struct HomeFunctionEntryData {
    HomeEntry id;
    QString title;  // source text
    QString inactiveIcon;
    QString activeIcon;
    // Made afresh each time the page area is rebuilt (the page reloads its content).
    bool rebuild = false;

    static const QList<QList<HomeFunctionEntryData>>& groups();
    // The page of an entry: the installed one, else a titled empty page.
    static QWidget* page(HomeEntry id);
    static void installPage(HomeEntry id, std::function<QWidget*()> builder);
};

// Around each home page: whether it is the page shown.
class HomeIndexScope : public QWidget {
    Q_OBJECT
public:
    explicit HomeIndexScope(QWidget* page, bool active, QWidget* parent = nullptr);
    bool active() const { return active_; }
    void setActive(bool active);
    // None until the entry is first shown.
    QWidget* page() const { return page_; }
    // Replaces the page (the old one is deleted); none leaves the scope empty.
    void setPage(QWidget* page);

    // The flag of the nearest scope above the context; false outside every home page.
    static bool ofActive(const QWidget* context);

signals:
    // Only when the flag changes.
    void activeChanged(bool active);

private:
    bool active_;
    QWidget* page_ = nullptr;
};

// The sign-in tip at the top of the side bar: the visitor is asked to sign in; a signed-in
// user is shown by avatar and name.
class LoginTipWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 34;
    explicit LoginTipWidget(QWidget* parent = nullptr);

    QString nameText() const { return name_->text(); }
    // True while the default avatar stands in for the user's picture.
    bool showsDefaultAvatar() const { return defaultAvatar_; }
    // The user's avatar load has finished (or none was started).
    bool avatarSettled() const { return settled_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void open();
    void attach();
    void follow(const std::optional<core::UserModel>& user);
    void showDefaultAvatar();
    void loadAvatar(const QString& url);

    QLabel* avatar_;
    QLabel* name_;
    std::optional<core::UserModel> user_;
    bool attached_ = false;
    bool defaultAvatar_ = true;
    bool settled_ = true;
    int generation_ = 0;
};

class HomeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideBarWidth = 268;
    explicit HomeScreen(QWidget* parent = nullptr);

    int selectedIndex() const { return selected_; }
    void select(HomeEntry id);
    HomeIndexScope* scope(HomeEntry id) const;
    LoginTipWidget* loginTip() const { return tip_; }
    // How often each page was made: once when first shown, and each time a page marked
    // `rebuild` is shown again after a rebuild.
    int pageBuilds(HomeEntry id) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuildPages();
    void showSelectedPage();
    void refreshEntries();

    QList<HomeFunctionEntryData> all_;
    QList<QWidget*> entryWidgets_;
    QList<HomeIndexScope*> scopes_;
    QList<int> builds_;
    QStackedWidget* pages_;
    LoginTipWidget* tip_;
    QWidget* create_;
    int selected_ = 0;
};

}  // namespace qm::pages
