#include "canvas_kit/text_scaled_hub.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

#include "canvas_kit/lru_cache.h"
#include "element_model/fonts/font_registry.h"

namespace qm::canvas {

namespace {

using model::StrutStyle;
using model::TextStyle;

void mix(std::size_t& seed, std::size_t v) {
    seed ^= v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

std::size_t hashReal(double d) {
    return d == 0 ? 0 : std::hash<double>{}(d);
}

template <class T>
std::size_t hashOpt(const std::optional<T>& v, std::size_t (*h)(const T&)) {
    return v ? h(*v) + 1 : 0;
}

std::size_t hashDouble(const double& d) {
    return hashReal(d);
}
std::size_t hashString(const QString& s) {
    return qHash(s);
}
template <class E>
std::size_t hashEnum(const E& e) {
    return std::size_t(e);
}

std::size_t hashStyle(const TextStyle& s) {
    std::size_t h = 0;
    mix(h, s.color ? s.color->argb + 1 : 0);
    mix(h, hashOpt(s.fontSize, hashDouble));
    mix(h, hashOpt(s.fontWeight, hashEnum<FontWeight>));
    mix(h, hashOpt(s.fontStyle, hashEnum<FontStyle>));
    mix(h, hashOpt(s.letterSpacing, hashDouble));
    mix(h, hashOpt(s.wordSpacing, hashDouble));
    mix(h, hashOpt(s.height, hashDouble));
    mix(h, hashOpt(s.decoration, hashEnum<TextDecoration>));
    mix(h, hashOpt(s.fontFamily, hashString));
    for (const auto& f : s.fontFeatures) {
        mix(h, qHash(f.tag));
        mix(h, std::size_t(f.value));
    }
    mix(h, s.locale ? qHash(s.locale->name()) + 1 : 0);
    return h;
}

std::size_t hashStrut(const std::optional<StrutStyle>& s) {
    if (!s) return 0;
    std::size_t h = 1;
    mix(h, hashOpt(s->fontSize, hashDouble));
    mix(h, hashOpt(s->height, hashDouble));
    mix(h, hashOpt(s->fontWeight, hashEnum<FontWeight>));
    mix(h, hashOpt(s->fontStyle, hashEnum<FontStyle>));
    mix(h, hashOpt(s->fontFamily, hashString));
    mix(h, hashOpt(s->leading, hashDouble));
    mix(h, s->forceStrutHeight ? std::size_t(*s->forceStrutHeight) + 1 : 0);
    return h;
}

// Equal when every field is equal: text and style by value, reals numerically (a NaN never
// matches). The direction is always left-to-right and not part of it.
struct WidestKey {
    int generation = 0;
    QString text;
    TextStyle style;
    std::optional<StrutStyle> strut;
    double fontSize = 0;
    bool operator==(const WidestKey&) const = default;
};

struct WidestKeyHash {
    std::size_t operator()(const WidestKey& k) const {
        std::size_t h = std::size_t(k.generation);
        mix(h, qHash(k.text));
        mix(h, hashStyle(k.style));
        mix(h, hashStrut(k.strut));
        mix(h, hashReal(k.fontSize));
        return h;
    }
};

// A paragraph is the measured text laid out within a width.
struct LayoutKey {
    WidestKey text;
    double maxWidth = 0;
    model::TextAlign align = model::TextAlign::left;
    bool operator==(const LayoutKey&) const = default;
};

struct LayoutKeyHash {
    std::size_t operator()(const LayoutKey& k) const {
        std::size_t h = WidestKeyHash{}(k.text);
        mix(h, hashReal(k.maxWidth));
        mix(h, std::size_t(k.align));
        return h;
    }
};

using Layout = std::shared_ptr<const ScaledTextLayout>;

// An entry with what it weighs: roughly, and on the heavy side, the memory its key's text
// and its value hold.
template <class V>
struct Weighed {
    V value;
    std::size_t weight = 0;
};

template <class V>
std::size_t weightOf(const Weighed<V>& e) {
    return e.weight;
}

// The key's text, and the layout's shaped glyphs by character and its line and block records
// by line: one character a line makes a block of each, the heaviest case.
std::size_t layoutWeight(const QString& text, const ScaledTextLayout& l) {
    return 1024 + std::size_t(text.size()) * 64 + std::size_t(l.paragraph().lineCount()) * 1536;
}

std::size_t widestWeight(const QString& text) {
    return 256 + std::size_t(text.size()) * 2;
}

// What every thread's caches weigh together.
std::atomic<std::int64_t> weightOfAll = 0;

// An LRU cache by weight that counts what it holds in weightOfAll, and takes it out again
// when it goes with its thread.
template <class K, class V, class H>
class CountedCache {
public:
    explicit CountedCache(std::size_t budget)
        : cache_(SIZE_MAX, budget, weightOf<V>), budget_(budget) {}
    CountedCache(const CountedCache&) = delete;
    CountedCache& operator=(const CountedCache&) = delete;
    ~CountedCache() { weightOfAll -= std::int64_t(cache_.weight()); }

    std::optional<Weighed<V>> get(const K& key) { return cache_.get(key); }
    // One thread puts into a cache, so the weight before and after is its own change.
    void put(const K& key, Weighed<V> value) {
        const std::size_t before = cache_.weight();
        cache_.put(key, std::move(value));
        weightOfAll += std::int64_t(cache_.weight()) - std::int64_t(before);
    }
    std::size_t size() const { return cache_.size(); }
    std::size_t weight() const { return cache_.weight(); }
    std::size_t budget() const { return budget_; }

private:
    LruCache<K, Weighed<V>, H> cache_;
    std::size_t budget_;
};

bool onWindowThread() {
    static thread_local const bool window = [] {
        const QCoreApplication* app = QCoreApplication::instance();
        return !app || app->thread() == QThread::currentThread();
    }();
    return window;
}

using LayoutCache = CountedCache<LayoutKey, Layout, LayoutKeyHash>;
using WidestCache = CountedCache<WidestKey, double, WidestKeyHash>;

std::atomic<int> threadsWithLayouts = 0;

// Bounded by what the entries weigh, not by their count: a label's every text keeps its
// layout however many texts it holds, so a repaint lays out none of them again. One a thread:
// a layout holds the font engines of the thread that made it, which paint on that thread only
// (print pages are painted on workers, whose budget is small).
LayoutCache& layoutCache() {
    struct Own {
        LayoutCache cache{onWindowThread() ? TextScaledHub::kLayoutBudget
                                           : TextScaledHub::kWorkerLayoutBudget};
        Own() { ++threadsWithLayouts; }
        Own(const Own&) = delete;
        Own& operator=(const Own&) = delete;
        ~Own() { --threadsWithLayouts; }
    };
    static thread_local Own own;
    return own.cache;
}

// Widths are the same on every thread: the window's thread fills the shared cache, which
// workers read too; what a worker measures it keeps in a small cache of its own.
WidestCache& sharedWidest() {
    static WidestCache c(TextScaledHub::kWidestBudget);
    return c;
}

WidestCache& ownWidest() {
    if (onWindowThread()) return sharedWidest();
    static thread_local WidestCache c(TextScaledHub::kWorkerWidestBudget);
    return c;
}

std::atomic<std::uint64_t> laidOut = 0;
std::atomic<std::uint64_t> widthsMeasured = 0;

}  // namespace

double TextScaledHub::widestClusterWidth(const TextStyle& style, const QString& text,
                                         double fontSize, const std::optional<StrutStyle>& strut) {
    if (text.isEmpty()) return 0;
    const WidestKey key{model::FontLoadGeneration::generation(), text, style, strut, fontSize};
    if (!onWindowThread()) {
        if (const auto hit = sharedWidest().get(key)) return hit->value;
    }
    if (const auto hit = ownWidest().get(key)) return hit->value;
    // Line heights (the strut) do not change widths; clusters are measured apart from the
    // paragraph, which keeps long texts linear.
    const double widest = ScaledTextLayout::widestClusterWidth(style, text, fontSize);
    ++widthsMeasured;
    ownWidest().put(key, {widest, widestWeight(text)});
    return widest;
}

double TextScaledHub::minWidthFloor(const std::optional<StrutStyle>& strut, const TextStyle& style,
                                    const QString& text, double fontSize) {
    const double w = widestClusterWidth(style, text, fontSize, strut);
    return w > 0 ? w : 0;
}

QString TextScaledHub::displayString(const QString& text, bool singleCharPerLine,
                                     double availableWidth, double widest) {
    if (!singleCharPerLine || text.isEmpty() || !std::isfinite(availableWidth) ||
        availableWidth >= 2.0 * widest) {
        return text;
    }
    // Line breaks (CR LF and every other the text box shows) stay single line breaks; every
    // other cluster stands on a line of its own. Built in one pass: a long text is not split
    // into a list first.
    QString out;
    out.reserve(text.size() * 2);
    bool lineStart = true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    for (qsizetype to = finder.toNextBoundary(); to != -1; to = finder.toNextBoundary()) {
        if (to <= from) continue;
        if (model::isLineBreak(text[from])) {
            out += QLatin1Char('\n');
            lineStart = true;
        } else {
            if (!lineStart) out += QLatin1Char('\n');
            out += QStringView(text).mid(from, to - from);
            lineStart = false;
        }
        from = to;
    }
    return out;
}

std::shared_ptr<const ScaledTextLayout> TextScaledHub::layout(
    const std::optional<StrutStyle>& strut, const TextStyle& style, const QString& text,
    double fontSize, double maxWidth, model::TextAlign align) {
    const LayoutKey key{
        {model::FontLoadGeneration::generation(), text, style, strut, fontSize}, maxWidth, align};
    if (const auto hit = layoutCache().get(key)) return hit->value;
    std::shared_ptr<ScaledTextLayout> l =
        ScaledTextLayout::layout(strut, style, text, align, fontSize, maxWidth);
    ++laidOut;
    const double longest = l->longestLine();
    if (longest > 0 && std::isfinite(maxWidth) && longest < maxWidth * l->scale()) {
        l->fitToLongestLine();
    }
    const std::size_t weight = layoutWeight(text, *l);
    layoutCache().put(key, {l, weight});
    return l;
}

QSizeF TextScaledHub::sizeOf(const ScaledTextLayout& layout) {
    return {layout.longestLine() / layout.scale(), layout.height() / layout.scale()};
}

std::size_t TextScaledHub::layoutCacheSize() {
    return layoutCache().size();
}

std::size_t TextScaledHub::widestCacheSize() {
    return ownWidest().size();
}

std::size_t TextScaledHub::layoutCacheWeight() {
    return layoutCache().weight();
}

std::size_t TextScaledHub::widestCacheWeight() {
    return ownWidest().weight();
}

std::size_t TextScaledHub::layoutBudget() {
    return layoutCache().budget();
}

int TextScaledHub::threadsWithLayoutCaches() {
    return threadsWithLayouts.load();
}

std::size_t TextScaledHub::allThreadsWeight() {
    return std::size_t(std::max<std::int64_t>(0, weightOfAll.load()));
}

std::uint64_t TextScaledHub::layoutsMade() {
    return laidOut;
}

std::uint64_t TextScaledHub::widestMeasured() {
    return widthsMeasured;
}

}  // namespace qm::canvas
