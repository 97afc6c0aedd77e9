#pragma once
// A small event stream: a StreamController adds values and errors and closes; its Stream is
// listened to with callbacks or read one event at a time by a coroutine (StreamReader).
//
// Two kinds, as the printer code needs them:
// - single (the default): one listener ever; events added before it listens are kept and
//   handed over when it does (a job's progress, a transfer's byte stream);
// - broadcast: any number of listeners; an event reaches those listening at that moment
//   (connection states, printer reports).
// Events are delivered synchronously, inside add/addError/close. An error does not end the
// stream; close does, and every listener then gets its done call once. Adding to a closed
// stream does nothing and reports false; a single stream whose listener has cancelled drops
// what is added, as nobody can receive it.

#include <qcoro/qcorotask.h>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/async/pending.h"

namespace qm {

enum class StreamKind { single, broadcast };

template <typename T>
class Stream;
template <typename T>
class StreamController;

namespace detail {

struct StreamDone {};

template <typename T>
struct StreamCore {
    struct Listener {
        std::function<void(const T&)> onData;
        std::function<void(std::exception_ptr)> onError;
        std::function<void()> onDone;
        bool active = true;
    };
    using Event = std::variant<T, std::exception_ptr, StreamDone>;

    StreamKind kind = StreamKind::single;
    bool closed = false;
    bool listenedOnce = false;
    std::vector<std::shared_ptr<Listener>> listeners;
    std::deque<Event> buffer;  // single streams before their listener arrives
    std::function<void()> onListen;
    std::function<void()> onCancel;

    void deliver(const std::shared_ptr<Listener>& l, const Event& e) {
        if (!l->active) return;
        if (auto* v = std::get_if<T>(&e)) {
            if (l->onData) l->onData(*v);
        } else if (auto* err = std::get_if<std::exception_ptr>(&e)) {
            if (l->onError) l->onError(*err);
        } else {
            l->active = false;
            std::erase(listeners, l);
            if (l->onDone) l->onDone();
        }
    }

    void dispatch(const Event& e) {
        if (listeners.empty()) {
            // Kept only for the one listener still to come.
            if (kind == StreamKind::single && !listenedOnce) buffer.push_back(e);
            return;
        }
        const auto snapshot = listeners;  // listeners may come and go while we deliver
        for (const auto& l : snapshot) deliver(l, e);
    }

    void remove(const std::shared_ptr<Listener>& l) {
        if (!l->active) return;
        l->active = false;
        std::erase(listeners, l);
        if (kind == StreamKind::single) buffer.clear();
        if (listeners.empty() && onCancel) onCancel();
    }
};

}  // namespace detail

// One listener's registration. Cancelling (or destroying the handle) stops delivery.
class [[nodiscard]] StreamSubscription {
public:
    StreamSubscription() = default;
    explicit StreamSubscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    StreamSubscription(StreamSubscription&& o) noexcept : cancel_(std::move(o.cancel_)) {
        o.cancel_ = nullptr;
    }
    StreamSubscription& operator=(StreamSubscription&& o) noexcept {
        if (this != &o) {
            cancel();
            cancel_ = std::move(o.cancel_);
            o.cancel_ = nullptr;
        }
        return *this;
    }
    StreamSubscription(const StreamSubscription&) = delete;
    StreamSubscription& operator=(const StreamSubscription&) = delete;
    ~StreamSubscription() { cancel(); }

    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }
    // Keeps listening without the handle, until the stream is done.
    void detach() { cancel_ = nullptr; }

private:
    std::function<void()> cancel_;
};

template <typename T>
class Stream {
public:
    using Core = detail::StreamCore<T>;

    // A stream that is already closed.
    Stream() : core_(std::make_shared<Core>()) {
        core_->closed = true;
        core_->buffer.emplace_back(detail::StreamDone{});
    }

    // One value, then done.
    static Stream value(T v) {
        Stream s;
        s.core_->buffer.emplace_front(std::move(v));
        return s;
    }
    // One error, then done.
    static Stream error(std::exception_ptr e) {
        Stream s;
        s.core_->buffer.emplace_front(e);
        return s;
    }

    bool isBroadcast() const { return core_->kind == StreamKind::broadcast; }

    // Listens. A single stream can be listened to once: a second listen throws
    // std::logic_error, as that is a programming error.
    StreamSubscription listen(std::function<void(const T&)> onData,
                              std::function<void(std::exception_ptr)> onError = {},
                              std::function<void()> onDone = {}) const {
        auto core = core_;
        if (core->kind == StreamKind::single) {
            if (core->listenedOnce) throw std::logic_error("stream has already been listened to");
            core->listenedOnce = true;
        }
        auto l = std::make_shared<typename Core::Listener>();
        l->onData = std::move(onData);
        l->onError = std::move(onError);
        l->onDone = std::move(onDone);
        core->listeners.push_back(l);
        if (core->onListen) core->onListen();
        if (core->kind == StreamKind::single) {
            while (!core->buffer.empty() && l->active) {
                auto e = std::move(core->buffer.front());
                core->buffer.pop_front();
                core->deliver(l, e);
            }
        } else if (core->closed) {
            core->deliver(l, detail::StreamDone{});
        }
        std::weak_ptr<Core> weakCore = core;
        std::weak_ptr<typename Core::Listener> weakListener = l;
        return StreamSubscription([weakCore, weakListener] {
            auto c = weakCore.lock();
            auto li = weakListener.lock();
            if (c && li) c->remove(li);
        });
    }

    // All values until done; fails with the first error.
    QCoro::Task<std::vector<T>> toList() const {
        auto values = std::make_shared<std::vector<T>>();
        Pending<std::vector<T>> result;
        StreamSubscription sub =
            listen([values](const T& v) { values->push_back(v); },
                   [result](std::exception_ptr e) mutable { znCompleteErrorSafe(result, e); },
                   [result, values]() mutable { znCompleteSafe(result, *values); });
        co_return co_await result;
    }

private:
    friend class StreamController<T>;
    explicit Stream(std::shared_ptr<Core> core) : core_(std::move(core)) {}
    std::shared_ptr<Core> core_;
};

template <typename T>
class StreamController {
public:
    explicit StreamController(StreamKind kind = StreamKind::single)
        : core_(std::make_shared<detail::StreamCore<T>>()) {
        core_->kind = kind;
    }

    Stream<T> stream() const { return Stream<T>(core_); }

    bool add(T value) {
        if (core_->closed) return false;
        core_->dispatch(std::move(value));
        return true;
    }
    bool addError(std::exception_ptr error) {
        if (core_->closed) return false;
        core_->dispatch(error);
        return true;
    }
    template <typename E>
    requires(!std::is_same_v<std::decay_t<E>, std::exception_ptr>) bool addError(E error) {
        return addError(std::make_exception_ptr(std::move(error)));
    }
    // Ends the stream; a second close does nothing.
    void close() {
        if (core_->closed) return;
        core_->closed = true;
        auto keep = core_;
        keep->dispatch(detail::StreamDone{});
    }

    bool isClosed() const { return core_->closed; }
    bool hasListener() const { return !core_->listeners.empty(); }
    // Called when a listener arrives, and when the last one cancels (not when it is done).
    void setOnListen(std::function<void()> fn) { core_->onListen = std::move(fn); }
    void setOnCancel(std::function<void()> fn) { core_->onCancel = std::move(fn); }

private:
    std::shared_ptr<detail::StreamCore<T>> core_;
};

// Reads a stream one event at a time from a coroutine:
//   StreamReader<int> r(stream);
//   while (auto v = co_await r.next()) use(*v);   // an error event is thrown by next()
template <typename T>
class StreamReader {
public:
    explicit StreamReader(const Stream<T>& stream) : box_(std::make_shared<Box>()) {
        auto box = box_;
        sub_ = stream.listen([box](const T& v) { box->push(v); },
                             [box](std::exception_ptr e) { box->push(e); },
                             [box] { box->push(detail::StreamDone{}); });
    }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    // A coroutine still waiting in next() ends with no value.
    ~StreamReader() { cancel(); }

    // The next value; none once the stream is done.
    QCoro::Task<std::optional<T>> next() {
        auto box = box_;
        while (box->events.empty()) {
            box->ready = Pending<void>();
            co_await box->ready;
        }
        auto e = std::move(box->events.front());
        if (std::holds_alternative<detail::StreamDone>(e)) co_return std::nullopt;
        box->events.pop_front();
        if (auto* err = std::get_if<std::exception_ptr>(&e)) std::rethrow_exception(*err);
        co_return std::get<T>(std::move(e));
    }

    // Stops listening; a pending next() and every later one end with no value.
    void cancel() {
        sub_.cancel();
        if (box_->cancelled) return;
        box_->cancelled = true;
        box_->events.clear();
        box_->push(detail::StreamDone{});
    }

private:
    struct Box {
        std::deque<typename detail::StreamCore<T>::Event> events;
        Pending<void> ready;
        bool cancelled = false;
        template <class E>
        void push(E&& e) {
            events.emplace_back(std::forward<E>(e));
            znCompleteSafe(ready);
        }
    };
    std::shared_ptr<Box> box_;
    StreamSubscription sub_;
};

}  // namespace qm
