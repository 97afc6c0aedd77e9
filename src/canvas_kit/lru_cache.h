#pragma once
// An insertion-ordered map that keeps the most recently used entries: a hit moves its entry
// to the end, an insert past the capacity drops the first entry.

#include <cstddef>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace qm::canvas {

template <class K, class V, class Hash>
class LruCache {
public:
    explicit LruCache(std::size_t capacity) : capacity_(capacity) {}

    std::optional<V> get(const K& key) {
        const auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        order_.splice(order_.end(), order_, it->second);
        return it->second->second;
    }

    void put(const K& key, V value) {
        if (const auto it = index_.find(key); it != index_.end()) {
            order_.erase(it->second);
            index_.erase(it);
        }
        order_.emplace_back(key, std::move(value));
        // A key that equals no other (a NaN width) is still kept once, in order.
        index_.emplace(order_.back().first, std::prev(order_.end()));
        while (order_.size() > capacity_) {
            const auto first = order_.begin();
            const auto range = index_.equal_range(first->first);
            for (auto i = range.first; i != range.second; ++i) {
                if (i->second == first) {
                    index_.erase(i);
                    break;
                }
            }
            order_.pop_front();
        }
    }

    std::size_t size() const { return order_.size(); }

private:
    using Order = std::list<std::pair<K, V>>;
    std::size_t capacity_;
    Order order_;
    std::unordered_multimap<K, typename Order::iterator, Hash> index_;
};

}  // namespace qm::canvas
