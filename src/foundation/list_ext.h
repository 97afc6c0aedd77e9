#pragma once
// List helpers: pairing two lists by a test (each partner taken once), replacing the first
// element that passes a test, and cutting a list to a length.

#include <QList>
#include <functional>
#include <vector>

namespace qm {

template <typename A, typename B>
struct MyTuple {
    A item1;
    B item2;
    bool operator==(const MyTuple&) const = default;
};

template <typename T>
struct ListDiffResult {
    QList<T> onlyInThis;                // receiver's elements without a partner, in its order
    QList<T> onlyInOther;               // other's elements not taken, in its order
    QList<MyTuple<T, T>> matchedPairs;  // (receiver's element, its partner), receiver's order
};

// For each element of `self` in order, the first free element of `other` that equals it
// becomes its partner; duplicates therefore pair up one to one in order.
template <typename T>
ListDiffResult<T> znDiffWith(const QList<T>& self, const QList<T>& other,
                             const std::function<bool(const T&, const T&)>& equals) {
    ListDiffResult<T> r;
    std::vector<bool> taken(size_t(other.size()), false);
    for (const T& a : self) {
        bool found = false;
        for (qsizetype i = 0; i < other.size(); ++i) {
            if (taken[size_t(i)] || !equals(a, other.at(i))) continue;
            taken[size_t(i)] = true;
            r.matchedPairs.append({a, other.at(i)});
            found = true;
            break;
        }
        if (!found) r.onlyInThis.append(a);
    }
    for (qsizetype i = 0; i < other.size(); ++i)
        if (!taken[size_t(i)]) r.onlyInOther.append(other.at(i));
    return r;
}

// Replaces, in place, the first element for which test is true; gives the same list.
template <typename T>
QList<T>& znReplaceElementByCondition(QList<T>& list, const std::function<bool(const T&)>& test,
                                      const T& element) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (test(list.at(i))) {
            list[i] = element;
            break;
        }
    }
    return list;
}

// The first n elements as a new list when n is less than the length; otherwise the list itself
// (an implicitly shared copy of the same data). n is never negative.
template <typename T>
QList<T> znTailorList(const QList<T>& list, qsizetype n) {
    if (n < list.size()) return list.mid(0, n < 0 ? 0 : n);
    return list;
}

}  // namespace qm
