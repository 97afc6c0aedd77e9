/*
 * Turns ModuleValue trees into byte messages and back. Encoding is one recursive walk that appends
 * a tag byte and a payload for each value to a shared buffer, without consulting the codec's
 * kinds. Decoding runs a Reader over the bytes: built-in tags are handled directly, and other tags
 * are looked up in the codec's table, which says whether a record or an enumeration follows and
 * what it must contain. Both sides keep the same size and padding rules, so a change to one needs
 * the matching change in the other.
 */
#include "ribbonjet/connector/modules/module_codec.h"

#include <QtEndian>
#include <cstring>

namespace rj::connector::modules {

namespace {

// The gaps in these numbers are not spare: a tag without a case in Reader::value is looked up
// among the family's codes and refused if it is not there.
enum Tag : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kReal = 6,
    kText = 7,
    kBytes = 8,
    kList = 12,
};

template <class T>
void raw(QByteArray& out, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // little-endian, as the standard encoding
    out.append(b, sizeof(T));
}

// Sizes up to 253 take one byte; 254 and 255 are markers for a 16-bit or 32-bit size that follows.
// A size of 300 is written as 254, 0x2C, 0x01.
void writeSize(QByteArray& out, qsizetype n) {
    if (n < 254) {
        out.append(char(n));
    } else if (n <= 0xffff) {
        out.append(char(254));
        raw(out, quint16(n));
    } else {
        out.append(char(255));
        raw(out, quint32(n));
    }
}

// The width follows the value, not the source type: 5 takes a tag and four bytes, 3000000000 a tag
// and eight. Reader widens both to qint64, so the value compares equal after a round trip.
void writeInt(QByteArray& out, qint64 n) {
    if (n >= INT32_MIN && n <= INT32_MAX) {
        out.append(char(kInt32));
        raw(out, qint32(n));
    } else {
        out.append(char(kInt64));
        raw(out, n);
    }
}

void write(QByteArray& out, const ModuleValue& v) {
    if (std::holds_alternative<std::monostate>(v)) {
        out.append(char(kNull));
    } else if (const bool* b = std::get_if<bool>(&v)) {
        out.append(char(*b ? kTrue : kFalse));
    } else if (const qint64* n = std::get_if<qint64>(&v)) {
        writeInt(out, *n);
    } else if (const double* d = std::get_if<double>(&v)) {
        out.append(char(kReal));
        while (out.size() % 8 != 0) out.append('\0');
        // The zeros before this put the eight bytes at a multiple of 8 counted from the start of
        // the message. A lone real has its tag at 0, padding at 1 to 7 and its value at 8 to 15.
        // This holds only while out starts with the message, since the buffer's size serves as the
        // position.
        raw(out, *d);
    } else if (const QString* s = std::get_if<QString>(&v)) {
        // The size written is that of the UTF-8 bytes, not of the QString's UTF-16 units: a single
        // "é" is sent with size 2.
        const QByteArray u = s->toUtf8();
        out.append(char(kText));
        writeSize(out, u.size());
        out.append(u);
    } else if (const QByteArray* b = std::get_if<QByteArray>(&v)) {
        out.append(char(kBytes));
        writeSize(out, b->size());
        out.append(*b);
    } else if (const ModuleList* l = std::get_if<ModuleList>(&v)) {
        out.append(char(kList));
        writeSize(out, l->size());
        for (const ModuleValue& e : *l) write(out, e);
    } else if (const ModuleRecord* r = std::get_if<ModuleRecord>(&v)) {
        out.append(char(quint8(r->code)));
        // The fields go out as an ordinary list value with its own tag and size, so a record nests
        // two levels for the reader.
        write(out, ModuleValue(r->fields));
    } else if (const ModuleEnum* e = std::get_if<ModuleEnum>(&v)) {
        out.append(char(quint8(e->code)));
        writeInt(out, e->index);
    }
}

// Cursor over one message: pos_ only moves forward, and each read checks the bytes left before it
// moves. It holds references, so the bytes and the kinds must outlive it.
class Reader {
public:
    Reader(const QByteArray& b, const std::map<int, ModuleCodec::Kind>& kinds)
        : b_(b), kinds_(kinds) {}

    bool atEnd() const { return pos_ == b_.size(); }

    ModuleValue value(int depth) {
        // The outermost value has depth 0. A record at depth 0 has its list at 1 and its fields at
        // 2, so records use up the limit twice as fast as lists. The bound keeps a deeply nested
        // message from exhausting the stack.
        if (depth > ModuleCodec::kMaxDepth) fail("nesting too deep");
        const quint8 tag = take<quint8>();
        switch (tag) {
            case kNull:
                return {};
            case kTrue:
                return true;
            case kFalse:
                return false;
            case kInt32:
                return qint64(take<qint32>());
            case kInt64:
                return take<qint64>();
            case kReal:
                while (pos_ % 8 != 0) take<quint8>();
                // The loop above skips the writer's padding by the same rule, the position in the
                // whole message; the skipped bytes are not compared with zero.
                return take<double>();
            case kText:
            case kBytes: {
                const qsizetype n = size(1);
                const QByteArray part = b_.mid(pos_, n);
                pos_ += n;
                if (tag == kText) return QString::fromUtf8(part);
                return part;
            }
            case kList: {
                // Each element takes at least its tag byte, so a count above the bytes left cannot
                // be met. Checking it first also keeps the reserve below in proportion to the
                // message.
                const qsizetype n = size(1);
                ModuleList l;
                l.reserve(n);
                for (qsizetype i = 0; i < n; ++i) l.push_back(value(depth + 1));
                return l;
            }
            default:
                break;
        }
        const auto kind = kinds_.find(tag);
        if (kind == kinds_.end()) fail("unknown type code " + std::to_string(tag));
        if (kind->second.isEnum) {
            const ModuleValue index = value(depth + 1);
            // A null index makes the whole value null, so an absent enumeration reads as null and
            // not as a ModuleEnum.
            if (index.isNull()) return {};
            const qint64* i = std::get_if<qint64>(&index);
            if (!i || *i < 0 || *i >= kind->second.count) {
                fail("enumeration " + std::to_string(tag) + " index out of range");
            }
            return ModuleEnum{tag, int(*i)};
        }
        ModuleValue fields = value(depth + 1);
        ModuleList* l = std::get_if<ModuleList>(&fields);
        if (!l) fail("record " + std::to_string(tag) + " is not a list");
        // A shorter list is filled up with nulls and a longer one keeps its extra fields. This
        // makes the lookups below valid as long as required positions stay under count. With
        // feasy's code 130, a list of four non-null fields grows to seven and is then refused for
        // lacking field 5.
        l->resize(std::max<std::size_t>(l->size(), std::size_t(kind->second.count)));
        for (int p : kind->second.required) {
            if ((*l)[p].isNull()) {
                fail("record " + std::to_string(tag) + " lacks field " + std::to_string(p));
            }
        }
        return ModuleRecord{tag, std::move(*l)};
    }

private:
    [[noreturn]] static void fail(const std::string& why) { throw ModuleCodecError(why); }

    template <class T>
    T take() {
        if (b_.size() - pos_ < qsizetype(sizeof(T))) fail("message truncated");
        T v;
        // Copied rather than cast, because pos_ need not be aligned for T.
        std::memcpy(&v, b_.constData() + pos_, sizeof(T));
        pos_ += sizeof(T);
        return v;
    }

    // A count no honest writer made (more items than bytes left) is refused before use.
    qsizetype size(qsizetype minBytes) {
        const quint8 first = take<quint8>();
        qsizetype n = first;
        if (first == 254) n = take<quint16>();
        if (first == 255) n = take<quint32>();
        if (n > (b_.size() - pos_) / minBytes) fail("length exceeds the message");
        return n;
    }

    const QByteArray& b_;
    const std::map<int, ModuleCodec::Kind>& kinds_;
    qsizetype pos_ = 0;
};

ModuleCodec::Kind rec(int count, std::vector<int> required) {
    return {false, count, std::move(required)};
}
ModuleCodec::Kind en(int count) {
    return {true, count, {}};
}

}  // namespace

// Built on the first call and then shared. The same code can mean different things per family: 129
// has five fields here and six in feasy, so a message must be read with the codec of its own
// family.
const ModuleCodec& ModuleCodec::ivt() {
    static const ModuleCodec c({{129, rec(5, {0, 3})}, {130, en(4)}, {131, en(6)}});
    return c;
}

const ModuleCodec& ModuleCodec::feasy() {
    static const ModuleCodec c({
        {129, rec(6, {0, 1, 4, 5})},                  // Characteristic
        {130, rec(7, {0, 3, 5, 6})},                  // CBPeripheral
        {131, rec(3, {0, 1, 2})},                     // Service
        {132, rec(5, {})},                            // AdvertisementData
        {133, rec(1, {})},                            // DeviceInfo
        {134, rec(10, {1, 2, 3, 4, 5, 6, 7, 8, 9})},  // Peripheral
        {135, en(2)},                                 // PeripheralSendState
        {136, en(3)},                                 // PeripheralConnectType
        {137, en(2)},                                 // FacpType
        {138, en(4)},                                 // PeripheralState
        {139, en(10)},                                // CharacteristicProperties
        {140, en(3)},                                 // ConnectState
        {141, en(6)},                                 // BleState
    });
    return c;
}

QByteArray ModuleCodec::encode(const ModuleValue& v) const {
    QByteArray out;
    write(out, v);
    return out;
}

ModuleValue ModuleCodec::decode(const QByteArray& bytes) const {
    Reader r(bytes, kinds_);
    ModuleValue v = r.value(0);
    // A message holds exactly one value; bytes left over mean that the sender and this codec
    // disagree on the layout.
    if (!r.atEnd()) throw ModuleCodecError("bytes after the value");
    return v;
}

}  // namespace rj::connector::modules
