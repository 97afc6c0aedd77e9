#pragma once
// Loads one piece of data (as a rule a cloud list): shows a cached copy at once when there
// is one, keeps the data on screen with a "Refreshing..." pill while a new load runs, keeps it
// with an error tip when a load fails, shows the empty view for empty data and an error view
// with "Try Again" when there is nothing to show. A retry during a load does nothing.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

#include "widgets/loaders/default_error_tip_widget.h"

namespace qm::widgets {

// What the loader shows, in the order of its items.
enum class RefreshableItemType { loading, cacheData, realData, error };

class RefreshableViewBase : public QWidget {
    Q_OBJECT
public:
    explicit RefreshableViewBase(QWidget* parent = nullptr);

    RefreshableItemType lastItem() const { return last_; }
    QWidget* shown() const { return shown_; }
    bool refreshingPillShown() const;
    bool errorTipShown() const;
    // "Try Again": a new load, unless one runs.
    virtual void refresh() = 0;

    using Error = DefaultErrorTipWidget::Error;

protected:
    // Replaces what is shown: the data view (with the pill or the error tip over it), or a
    // whole view of its own (loading, empty, error).
    void showView(RefreshableItemType type, QWidget* view, bool pill, std::optional<Error> error);
    QWidget* loadingView();
    QWidget* networkErrorView(const Error& error);

    bool showErrorOverlay_ = true;
    bool showRefreshingOverlay_ = true;

private:
    RefreshableItemType last_ = RefreshableItemType::loading;
    QPointer<QWidget> shown_;
    QPointer<QWidget> pill_;
    QPointer<QWidget> errorTip_;
};

// A cloud answer with a failure flag is a failed load, not data.
template <class T>
concept EnvelopeLike = requires(const T& t) {
    { t.success } -> std::convertible_to<bool>;
    t.msg;
};

template <class T>
class RefreshableFutureBuilder : public RefreshableViewBase {
public:
    struct Config {
        std::function<QCoro::Task<T>()> fetch;
        std::function<QWidget*(const T&)> builder;
        std::function<QWidget*()> loadingBuilder;
        std::function<QWidget*(const QString& error, std::function<void()> retry)> errorBuilder;
        std::function<bool(const T&)> isEmpty;
        std::function<QCoro::Task<std::optional<T>>()> cacheLoader;
        std::function<QCoro::Task<void>(const T&)> onDataLoaded;
        bool showErrorOverlay = true;
        bool showRefreshingOverlay = true;
    };

    explicit RefreshableFutureBuilder(Config config, QWidget* parent = nullptr)
        : RefreshableViewBase(parent), config_(std::move(config)) {
        showErrorOverlay_ = config_.showErrorOverlay;
        showRefreshingOverlay_ = config_.showRefreshingOverlay;
        emitItem(RefreshableItemType::loading, std::nullopt, std::nullopt);
        refresh();
    }

    ~RefreshableFutureBuilder() override { *alive_ = false; }

    void refresh() override {
        QCoro::Task<void> run = fetchData(this, alive_);
        Q_UNUSED(run);
    }

    const std::optional<T>& lastData() const { return last_; }
    bool isLoading() const { return loading_; }

private:
    bool empty(const T& data) const { return config_.isEmpty && config_.isEmpty(data); }

    static QCoro::Task<void> fetchData(RefreshableFutureBuilder* self,
                                       std::shared_ptr<bool> alive) {
        if (self->loading_) co_return;
        self->loading_ = true;
        self->emitItem(RefreshableItemType::loading, self->last_, std::nullopt);
        // The load and the cache read run at the same time.
        std::optional<QCoro::Task<T>> load;
        std::optional<Error> startError;
        try {
            load.emplace(self->config_.fetch());
        } catch (...) {
            startError = DefaultErrorTipWidget::errorOf(std::current_exception());
        }
        if (self->config_.cacheLoader) {
            std::optional<T> cached;
            try {
                QCoro::Task<std::optional<T>> reading = self->config_.cacheLoader();
                cached = co_await std::move(reading);
            } catch (...) {
                cached.reset();  // a failed cache read counts as no cached data
            }
            if (!*alive) co_return;
            if (cached) {
                self->last_ = cached;
                if (!self->empty(*cached))
                    self->emitItem(RefreshableItemType::cacheData, self->last_, std::nullopt);
            }
        }
        std::optional<Error> error = startError;
        std::optional<T> loaded;
        if (load) {
            try {
                loaded = co_await std::move(*load);
                if constexpr (EnvelopeLike<T>) {
                    if (!loaded->success) {
                        core::ApiResponse<core::NoData> answer;
                        if (loaded->msg) answer.msg = QString(*loaded->msg);
                        error = answer;
                        loaded.reset();
                    }
                }
            } catch (...) {
                error = DefaultErrorTipWidget::errorOf(std::current_exception());
            }
        }
        if (!*alive) co_return;
        if (loaded) {
            self->last_ = loaded;
            if (self->config_.onDataLoaded) {
                QCoro::Task<void> stored = self->config_.onDataLoaded(*loaded);
                co_await std::move(stored);
                if (!*alive) co_return;
            }
            self->emitItem(RefreshableItemType::realData, loaded, std::nullopt);
        } else {
            const Error message = error.value_or(Error(core::ApiResponse<core::NoData>{}));
            if (self->last_ && !self->empty(*self->last_))
                self->emitItem(RefreshableItemType::error, self->last_, message);
            else
                self->emitItem(RefreshableItemType::error, std::nullopt, message);
        }
        self->loading_ = false;
    }

    QWidget* dataView(const T& data) {
        if (empty(data)) return EmptyView::center();
        return config_.builder ? config_.builder(data) : new QWidget;
    }

    void emitItem(RefreshableItemType type, const std::optional<T>& data,
                  std::optional<Error> error) {
        const bool present = data && !empty(*data);
        switch (type) {
            case RefreshableItemType::loading:
            case RefreshableItemType::cacheData:
                if (present)
                    showView(type, dataView(*data), true, std::nullopt);
                else
                    showView(type,
                             config_.loadingBuilder ? config_.loadingBuilder() : loadingView(),
                             false, std::nullopt);
                return;
            case RefreshableItemType::realData:
                if (present)
                    showView(type, dataView(*data), false, std::nullopt);
                else
                    showView(type, EmptyView::center(), false, std::nullopt);
                return;
            case RefreshableItemType::error:
                if (present) {
                    showView(type, dataView(*data), false,
                             showErrorOverlay_ ? error : std::nullopt);
                } else {
                    QWidget* view =
                        config_.errorBuilder
                            ? config_.errorBuilder(DefaultErrorTipWidget::message(*error),
                                                   [this] { refresh(); })
                            : nullptr;
                    showView(type, view ? view : networkErrorView(*error), false, std::nullopt);
                }
                return;
        }
    }

    struct EmptyView {
        static QWidget* center();
    };

    Config config_;
    std::optional<T> last_;
    bool loading_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The centred empty view of the loader.
QWidget* makeCenteredEmptyView();

template <class T>
QWidget* RefreshableFutureBuilder<T>::EmptyView::center() {
    return makeCenteredEmptyView();
}

}  // namespace qm::widgets
