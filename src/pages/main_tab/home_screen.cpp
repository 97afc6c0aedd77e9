/*
 * Builds the home tab: a side bar of entries beside a stack of pages, one scope per entry. A click
 * or key on an entry runs select(), which moves selected_, switches the scopes, drops pages marked
 * rebuild, makes the chosen page if its scope is empty, then redraws the entries. The entry list,
 * scopes, item widgets and build counts share one index, set by the order of groups(). The sign-in
 * tip works apart from this: it follows the user state once shown and loads the avatar in a
 * coroutine that checks it is still wanted before it draws.
 */
#include "pages/main_tab/home_screen.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <map>

#include "core/http/network_file_cache.h"
#include "core/state/user_bloc.h"
#include "l10n/translate_keys.h"
#include "pages/main_tab/main_tab_hooks.h"
#include "widgets/app_navigator.h"
#include "widgets/asset_gen_image.h"
#include "widgets/buttons/app_button.h"
#include "widgets/helpers/key_stop.h"
#include "widgets/helpers/network_cache_image.h"
#include "widgets/helpers/shown_texts.h"
#include "widgets/holder_scope.h"
#include "widgets/shortcuts/intent_actions.h"
#include "widgets/style/painting.h"
#include "widgets/style/ui_tokens.h"

namespace qm::pages {

namespace Ui = widgets::Ui;
using widgets::AssetGenImage;

namespace {

QString translated(const QString& source) {
    return l10n::translate(source);
}

// The builder table lives in a function-local static, so it is made on first use and installPage()
// can fill it before a home screen exists.
std::map<HomeEntry, std::function<QWidget*()>>& installedPages() {
    static std::map<HomeEntry, std::function<QWidget*()>> pages;
    return pages;
}

QWidget* hLine() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, QColor(Ui::kBorder));
    line->setPalette(p);
    return line;
}

// Draws a grey disc with a white head and shoulders, in fractions of the size. At 34 the shoulders
// run from 18.7 to 35.7, past the bottom, so the pixmap's edge cuts them off.
QPixmap defaultAvatarPixmap(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xD9, 0xD9, 0xD9));
    p.drawEllipse(0, 0, size, size);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(size * 0.35, size * 0.2, size * 0.3, size * 0.3));
    p.drawEllipse(QRectF(size * 0.2, size * 0.55, size * 0.6, size * 0.5));
    return pm;
}

// Scales the picture until it covers the square, then clips it to a circle. The drawing starts at
// the top left, so the excess falls off the right or the bottom: a 200x100 picture at size 34
// becomes 68x34 and its left half is shown. The caller rules out a null picture first.
QPixmap circled(const QPixmap& source, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(0, 0, size, size);
    p.setClipPath(clip);
    p.drawPixmap(
        0, 0, source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    return pm;
}

// A side bar item the keyboard reaches: Space or Enter acts as a click does, and the item is
// drawn again as the focus comes and goes.
class SideBarStop : public QWidget {
protected:
    SideBarStop() {
        // activate() is called through the lambda on a later key press, not during construction,
        // so the derived class's override is the one that runs.
        widgets::KeyStop::install(this, [this] { activate(); });
    }
    virtual void activate() = 0;
};

// One entry of the side bar.
class EntryItem : public SideBarStop {
public:
    EntryItem(const HomeFunctionEntryData& data, std::function<void()> onTap)
        : data_(data), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("homeEntry"));
        // The untranslated title, so an item can be found by the same value in each language.
        setProperty("entryTitle", data.title);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(40);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 0, 12, 0);
        layout->setSpacing(10);
        icon_ = new QLabel;
        icon_->setFixedSize(20, 20);
        layout->addWidget(icon_);
        title_ = new QLabel;
        title_->setTextFormat(Qt::PlainText);
        layout->addWidget(title_, 1);
        // Sets the first icon, font, colour and text; until this call both labels are empty.
        setSelected(false);
    }
    // Order matters here: the weight is set before retitle(), because bold text is wider and has
    // to be measured in the font it will be shown in.
    void setSelected(bool selected) {
        selected_ = selected;
        const QString path = selected ? data_.activeIcon : data_.inactiveIcon;
        icon_->setPixmap(AssetGenImage{path}.render({.width = 20, .height = 20}));
        QFont f = title_->font();
        f.setWeight(selected ? QFont::Bold : QFont::Normal);
        title_->setFont(f);
        QPalette p = title_->palette();
        p.setColor(QPalette::WindowText, QColor(selected ? Ui::kAccent : Ui::kText));
        title_->setPalette(p);
        retitle();
        update();
    }
    // The text gets 268 - 90 = 178 pixels. Margins of 16 and 12, the icon's 20 and the spacing of
    // 10 leave 210 in the bar, so the shortened text fits with 32 to spare.
    void retitle() {
        // Shortened to the bar in each language: set again on every switch.
        title_->setText(title_->fontMetrics().elidedText(translated(data_.title), Qt::ElideRight,
                                                         HomeScreen::kSideBarWidth - 90));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(8, 0, -8, 0);
        // Selection wins over hover, so the chosen entry keeps its accent fill under the mouse.
        // The focus ring is drawn last, on top of either fill.
        if (selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(Ui::kAccentPale));
            p.drawRoundedRect(box, 6, 6);
        } else if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(Ui::kFill));
            p.drawRoundedRect(box, 6, 6);
        }
        if (hasFocus()) widgets::paintFocusRing(p, box, 6);
    }
    void activate() override { onTap_(); }
    void enterEvent(QEnterEvent* e) override {
        update();
        QWidget::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        update();
        QWidget::leaveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release inside the item, so a press can be called off by dragging away before
        // letting go.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::LanguageChange) retitle();
        QWidget::changeEvent(e);
    }

private:
    HomeFunctionEntryData data_;
    std::function<void()> onTap_;
    QLabel* icon_;
    QLabel* title_;
    bool selected_ = false;
};

class ShortcutsEntry : public SideBarStop {
public:
    ShortcutsEntry() {
        setObjectName(QStringLiteral("shortcutsEntry"));
        setFixedHeight(48);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(24, 0, 12, 0);
        layout->setSpacing(10);
        layout->addWidget(AssetGenImage{QStringLiteral("assets/home/shortcuts.png")}.image(
            {.width = 20, .height = 20}));
        title_ = widgets::newLabel(l10n::uiText(QStringLiteral("Shortcuts")));
        layout->addWidget(title_, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
        activate();
    }
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter p(this);
        widgets::paintFocusRing(p, QRectF(rect()).adjusted(8, 4, -8, -4), 6);
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::LanguageChange)
            widgets::showText(title_, "text", l10n::uiText(QStringLiteral("Shortcuts")));
        QWidget::changeEvent(e);
    }

    void activate() override {
        // The returned value is dropped: nothing here depends on how the dialog ends.
        auto shown = widgets::AppNavigator::showShortcutsInfoDialog(this);
        Q_UNUSED(shown);
    }

private:
    QLabel* title_;
};

}  // namespace

// ---- entries

const QList<QList<HomeFunctionEntryData>>& HomeFunctionEntryData::groups() {
    const auto e = [](HomeEntry id, const char* title, const char* inactive, const char* active,
                      bool rebuild) {
        return HomeFunctionEntryData{id, QString::fromUtf8(title), QString::fromLatin1(inactive),
                                     QString::fromLatin1(active), rebuild};
    };
    static const QList<QList<HomeFunctionEntryData>> all{
        {e(HomeEntry::localLabel, "Local Label", "assets/home/local_label.png",
           "assets/home/local_label_activate.png", true),
         e(HomeEntry::cloudLabel, "Cloud Label", "assets/home/cloud_label.png",
           "assets/home/cloud_label_activated.png", true),
         e(HomeEntry::sharedLabel, "Shared Label", "assets/home/share_label.png",
           "assets/home/share_label_activated.png", false)},
        {e(HomeEntry::pdf, "Pdf Title", "assets/home/pdf_print.png", "assets/home/pdf_print_s.png",
           false),
         e(HomeEntry::picture, "Picture Title", "assets/home/picture_print.png",
           "assets/home/picture_print_s.png", false)},
        {e(HomeEntry::feedback, "Feedback", "assets/home/feedback.png",
           "assets/home/feedback_activated.png", false),
         e(HomeEntry::contactUs, "Contact Us", "assets/home/contact_us.png",
           "assets/home/contact_us_activated.png", true)},
    };
    return all;
}

// A later builder for the same entry replaces the earlier one, but a page already made stays until
// its scope is emptied. An entry without the rebuild flag therefore needs its builder installed
// before it is first shown.
void HomeFunctionEntryData::installPage(HomeEntry id, std::function<QWidget*()> builder) {
    installedPages()[id] = std::move(builder);
}

// Falls back to the titled page in three cases: no builder is installed, the stored function is
// empty (calling it would throw), or the builder returns null. The result is never null and the
// fallback has no parent, so the caller must place it in a layout or delete it.
QWidget* HomeFunctionEntryData::page(HomeEntry id) {
    if (const auto it = installedPages().find(id); it != installedPages().end() && it->second) {
        if (QWidget* page = it->second()) return page;
    }
    QString title;
    for (const auto& group : groups())
        for (const auto& entry : group)
            if (entry.id == id) title = entry.title;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("emptyHomePage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 20, 24, 20);
    auto* heading = widgets::newLabel(l10n::uiText(title));
    heading->setObjectName(QStringLiteral("homePageTitle"));
    QFont f = heading->font();
    f.setPixelSize(18);
    f.setWeight(QFont::DemiBold);
    heading->setFont(f);
    layout->addWidget(heading);
    layout->addStretch();
    return page;
}

// ---- HomeIndexScope

HomeIndexScope::HomeIndexScope(QWidget* page, bool active, QWidget* parent)
    : QWidget(parent), active_(active) {
    setObjectName(QStringLiteral("homeIndexScope"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setPage(page);
}

// The old page is hidden at once but deleted only when control returns to the event loop, so a
// switch set off from inside that page does not destroy it in the middle of its own call. Don't
// pass the page already held: it would be put back and then deleted. Adding the page to the layout
// makes this scope its parent and owner.
void HomeIndexScope::setPage(QWidget* page) {
    if (page_) {
        layout()->removeWidget(page_);
        page_->hide();
        page_->deleteLater();
    }
    page_ = page;
    if (page_) layout()->addWidget(page_);
}

void HomeIndexScope::setActive(bool active) {
    // Without this test rebuildPages(), which calls setActive() on each scope, would signal for
    // scopes that did not change.
    if (active == active_) return;
    active_ = active;
    emit activeChanged(active_);
}

// The walk starts at the context itself, so a scope passed in answers with its own flag. A null
// context gives false.
bool HomeIndexScope::ofActive(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* scope = qobject_cast<const HomeIndexScope*>(w)) return scope->active();
    }
    return false;
}

// ---- LoginTipWidget

LoginTipWidget::LoginTipWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginTip"));
    setCursor(Qt::PointingHandCursor);
    // A Tab stop: Space or Enter opens what a click opens.
    widgets::KeyStop::install(this, [this] { open(); });
    setFixedHeight(64);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 0, 12, 0);
    layout->setSpacing(10);
    avatar_ = new QLabel;
    avatar_->setObjectName(QStringLiteral("avatar"));
    avatar_->setFixedSize(kAvatarSize, kAvatarSize);
    layout->addWidget(avatar_);
    name_ = new QLabel;
    name_->setObjectName(QStringLiteral("loginTipName"));
    // The name comes from user data; as plain text, any markup in it is shown as typed.
    name_->setTextFormat(Qt::PlainText);
    layout->addWidget(name_, 1);
    showDefaultAvatar();
    widgets::showText(name_, "text", l10n::uiText(QStringLiteral("Click to Login")));
}

// The home screen creates the tip without a parent, so the search for the UserBloc waits until the
// tip is shown. If none is found, the next show tries again.
void LoginTipWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    attach();
}

void LoginTipWidget::attach() {
    if (attached_) return;
    auto* bloc = widgets::HolderScope::find<core::UserBloc>(this);
    if (!bloc) return;
    // Set only once a bloc is found, so repeated shows add no second connection.
    attached_ = true;
    connect(bloc, &core::UserBloc::stateChanged, this,
            [this](const core::UserState& s) { follow(s.user); });
    // The signal reports later changes only; the user already present has to be read here.
    follow(bloc->user());
}

// Takes over a new user state. Raising the generation makes a load still in flight stale: if user
// A's picture is loading under generation 1 and A signs out, the generation becomes 2 and the late
// picture is dropped. The default avatar is shown at once, so the former user's picture does not
// stay beside the new name.
void LoginTipWidget::follow(const std::optional<core::UserModel>& user) {
    user_ = user;
    ++generation_;
    if (!user) {
        showDefaultAvatar();
        widgets::showText(name_, "text", l10n::uiText(QStringLiteral("Click to Login")));
        return;
    }
    // A missing or empty nickname falls back to the uuid, so the label still tells users apart.
    const QString name =
        user->nickName && !user->nickName->isEmpty() ? *user->nickName : user->uuid;
    name_->setText(name);
    showDefaultAvatar();
    if (user->avatar && !user->avatar->isEmpty()) loadAvatar(*user->avatar);
}

void LoginTipWidget::showDefaultAvatar() {
    avatar_->setPixmap(defaultAvatarPixmap(kAvatarSize));
    defaultAvatar_ = true;
}

void LoginTipWidget::loadAvatar(const QString& url) {
    settled_ = false;
    QPointer<LoginTipWidget> self(this);
    const int generation = generation_;
    // The coroutine takes its values as parameters, not captures: parameters are copied into its
    // frame, while captures would die with this temporary lambda at the first suspension. The
    // QPointer turns null if the tip is deleted meanwhile.
    auto loading = [](QPointer<LoginTipWidget> self, QString url, int generation) -> QCoro::Task<> {
        std::optional<QString> file;
        // A failed fetch is swallowed on purpose of the flow below: file stays empty, decoding is
        // skipped, the image stays null and the default avatar is shown.
        try {
            auto fetching = core::CustomCacheManager::getFile(url);
            file = co_await std::move(fetching);
        } catch (...) {
        }
        // A downloaded picture: decoded within the picture limits, whatever its name says, on
        // the picture pool.
        QImage decoded;
        if (file) {
            auto decoding = widgets::decodeCachedPictureFileAsync(*file);
            decoded = co_await std::move(decoding);
        }
        // The tip may have gone, or another user come, while the picture loaded.
        if (!self || self->generation_ != generation) co_return;
        self->settled_ = true;
        const QPixmap picture = QPixmap::fromImage(decoded);
        if (picture.isNull()) {
            self->showDefaultAvatar();
            co_return;
        }
        self->avatar_->setPixmap(circled(picture, kAvatarSize));
        self->defaultAvatar_ = false;
    }(self, url, generation);
    // Dropping the task does not cancel it: a QCoro coroutine starts at once and runs on by
    // itself.
    Q_UNUSED(loading);
}

void LoginTipWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    open();
}

void LoginTipWidget::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter p(this);
    widgets::paintFocusRing(p, QRectF(rect()).adjusted(8, 6, -8, -6), 6);
}

void LoginTipWidget::open() {
    if (user_) {
        showAccountInfoDialog(this);
    } else {
        showLoginDialog(this);
    }
}

// Only the sign-in prompt is translated; a signed-in user's name stays as it is.
void LoginTipWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && !user_)
        widgets::showText(name_, "text", l10n::uiText(QStringLiteral("Click to Login")));
    QWidget::changeEvent(event);
}

// ---- HomeScreen

HomeScreen::HomeScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("homeScreen"));
    // Flattens the groups into the list that selected_ indexes. The side bar loop below walks the
    // same groups in the same order, which keeps item i and scope i on the same entry.
    for (const auto& group : HomeFunctionEntryData::groups()) all_ += group;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("homeSideBar"));
    side->setFixedWidth(kSideBarWidth);
    side->setAutoFillBackground(true);
    QPalette sp = side->palette();
    sp.setColor(QPalette::Window, QColor(Ui::kWhite));
    side->setPalette(sp);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    tip_ = new LoginTipWidget;
    column->addWidget(tip_);
    column->addWidget(hLine());

    widgets::AppButtonOptions newOptions;
    newOptions.icon = AssetGenImage{QStringLiteral("assets/home/create.png")};
    auto* create = widgets::AppButton::primary(
        [this] { widgets::maybeInvoke(this, widgets::NewFileIntent()); },
        translated(QStringLiteral("New")), newOptions);
    create->setObjectName(QStringLiteral("createLabelButton"));
    // Kept as a plain QWidget pointer and cast back to AppButton in changeEvent(), so it must go
    // on pointing to an AppButton.
    create_ = create;
    auto* createBox = new QWidget;
    auto* createLayout = new QVBoxLayout(createBox);
    createLayout->setContentsMargins(16, 12, 16, 12);
    createLayout->addWidget(create);
    column->addWidget(createBox);

    auto* entries = new QWidget;
    auto* entriesLayout = new QVBoxLayout(entries);
    entriesLayout->setContentsMargins(0, 8, 0, 8);
    entriesLayout->setSpacing(6);
    const auto& groups = HomeFunctionEntryData::groups();
    for (int g = 0; g < groups.size(); ++g) {
        // Lines go between groups only, so there is none above the first.
        if (g > 0) entriesLayout->addWidget(hLine());
        for (const auto& entry : groups[g]) {
            const HomeEntry id = entry.id;
            auto* item = new EntryItem(entry, [this, id] { select(id); });
            entryWidgets_.append(item);
            entriesLayout->addWidget(item);
        }
    }
    entriesLayout->addStretch();
    auto* scroll = new QScrollArea;
    // Not a stop of its own: Tab goes to its entries and it scrolls to them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(entries);
    column->addWidget(scroll, 1);
    column->addWidget(hLine());
    column->addWidget(new ShortcutsEntry);
    row->addWidget(side);

    auto* divider = new QWidget;
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::Window, QColor(Ui::kBorder));
    divider->setPalette(dp);
    row->addWidget(divider);

    pages_ = new QStackedWidget;
    pages_->setObjectName(QStringLiteral("homePages"));
    // Every entry has its scope from the start; its page is made when first shown, so the
    // start-up builds and loads only the page the user sees.
    for (int i = 0; i < all_.size(); ++i) {
        auto* scope = new HomeIndexScope(nullptr, i == selected_);
        scopes_.append(scope);
        builds_.append(0);
        pages_->addWidget(scope);
    }
    // Needs the loop above to be finished, since it reads scopes_ and counts in builds_.
    showSelectedPage();
    row->addWidget(pages_, 1);
    refreshEntries();
}

HomeIndexScope* HomeScreen::scope(HomeEntry id) const {
    for (int i = 0; i < all_.size(); ++i)
        if (all_[i].id == id) return scopes_[i];
    return nullptr;
}

int HomeScreen::pageBuilds(HomeEntry id) const {
    for (int i = 0; i < all_.size(); ++i)
        if (all_[i].id == id) return builds_[i];
    return 0;
}

// Choosing the entry already shown does nothing, so its page is not reloaded. selected_ must
// change before the two calls, as both read it.
void HomeScreen::select(HomeEntry id) {
    int index = -1;
    for (int i = 0; i < all_.size(); ++i)
        if (all_[i].id == id) index = i;
    if (index < 0 || index == selected_) return;
    selected_ = index;
    rebuildPages();
    refreshEntries();
}

// The flags change first, then pages marked rebuild are dropped, the selected one's included, and
// the selected page is made if its scope is empty. From start, going to cloudLabel and back makes
// localLabel's page a second time, so its count is 2; a pdf page, once made, is kept and stays at
// 1. Flags change in index order, so on a move to a lower index the new scope turns active before
// the old one turns inactive.
void HomeScreen::rebuildPages() {
    for (int i = 0; i < all_.size(); ++i) {
        scopes_[i]->setActive(i == selected_);
        // A page made afresh on each rebuild is only needed while shown: a hidden one goes,
        // and is made again, loading its content anew, when it is next shown.
        if (all_[i].rebuild) scopes_[i]->setPage(nullptr);
    }
    showSelectedPage();
    pages_->setCurrentIndex(selected_);
}

// Returns early for a page that was kept, so builds_ counts real builds and not visits.
void HomeScreen::showSelectedPage() {
    HomeIndexScope* scope = scopes_[selected_];
    if (scope->page()) return;
    scope->setPage(HomeFunctionEntryData::page(all_[selected_].id));
    ++builds_[selected_];
}

void HomeScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        auto* create = static_cast<widgets::AppButton*>(create_);
        // Works on a copy of the current config, so the icon and other options survive the new
        // text.
        widgets::AppButtonConfig c = create->config();
        c.text = translated(QStringLiteral("New"));
        create->setConfig(c);
    }
    QWidget::changeEvent(event);
}

void HomeScreen::refreshEntries() {
    // The cast holds because only EntryItem widgets are appended to entryWidgets_; the header
    // cannot name that type, as it is local to this file.
    for (int i = 0; i < entryWidgets_.size(); ++i)
        static_cast<EntryItem*>(entryWidgets_[i])->setSelected(i == selected_);
    pages_->setCurrentIndex(selected_);
}

}  // namespace qm::pages

#include "moc_home_screen.cpp"
