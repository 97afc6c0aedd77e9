#pragma once
// An insertion-ordered map that keeps the most recently used entries: a hit moves its entry
// to the end, an insert past the capacity drops the first entry. Given a weight, entries
// together stay within it as well: the oldest go first, the newest always stays. Pages are
// painted on several threads at once: every call holds the cache's lock, and values are handed
// out as copies. The lock covers the cache, not what a copy shares with the value kept: an
// implicitly shared Qt value (QPainterPath, QFont, QTextLayout) or a shared pointer hands every
// thread the same data, and a class that builds parts of it on first use (a path's drawing
// data and bounds, a font's engines) writes to it without a lock. Such a cache keeps plain,
// immutable data (points, numbers, strings, pixels that are only read), whose every part is
// built before it is put, or is kept per thread.

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace qm::canvas {

template <class K, class V, class Hash>
class LruCache {
public:
    using Weigh = std::size_t (*)(const V&);

    explicit LruCache(std::size_t capacity, std::size_t maxWeight = SIZE_MAX, Weigh weigh = nullptr)
        : capacity_(capacity), maxWeight_(maxWeight), weigh_(weigh) {}

    std::optional<V> get(const K& key) {
        const std::lock_guard<std::mutex> hold(mutex_);
        const auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        order_.splice(order_.end(), order_, it->second);
        return it->second->second;
    }

    // A key that equals not even itself (a NaN width or size) is not kept: no later lookup
    // could find it, and each such entry would stay in the index for good.
    void put(const K& key, V value) {
        if (!(key == key)) return;
        const std::lock_guard<std::mutex> hold(mutex_);
        if (const auto it = index_.find(key); it != index_.end()) {
            weight_ -= weightOf(it->second->second);
            order_.erase(it->second);
            index_.erase(it);
        }
        weight_ += weightOf(value);
        order_.emplace_back(key, std::move(value));
        index_.emplace(order_.back().first, std::prev(order_.end()));
        while (order_.size() > capacity_ || (weight_ > maxWeight_ && order_.size() > 1)) {
            index_.erase(order_.front().first);
            weight_ -= weightOf(order_.front().second);
            order_.pop_front();
        }
    }

    std::size_t size() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return order_.size();
    }
    // Entries of the lookup index: one for each entry kept.
    std::size_t indexed() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return index_.size();
    }
    std::size_t weight() const {
        const std::lock_guard<std::mutex> hold(mutex_);
        return weight_;
    }

private:
    using Order = std::list<std::pair<K, V>>;
    std::size_t weightOf(const V& v) const { return weigh_ ? weigh_(v) : 0; }

    std::size_t capacity_;
    std::size_t maxWeight_;
    Weigh weigh_;
    mutable std::mutex mutex_;
    std::size_t weight_ = 0;
    Order order_;
    std::unordered_map<K, typename Order::iterator, Hash> index_;
};

}  // namespace qm::canvas
