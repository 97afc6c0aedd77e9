#pragma once
// Builds DNS messages byte by byte for the tests, hostile ones included: names may be given
// as raw bytes so pointers and lengths can be anything.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace rj::ipp::test {

inline QByteArray u16(int v) {
    QByteArray b;
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
    return b;
}

inline QByteArray u32(quint32 v) {
    return u16(int(v >> 16)) + u16(int(v & 0xFFFF));
}

inline QByteArray dnsName(const QString& dotted) {
    QByteArray out;
    for (const QString& l : dotted.split(u'.', Qt::SkipEmptyParts)) {
        const QByteArray b = l.toUtf8();
        out.append(char(b.size()));
        out.append(b);
    }
    out.append('\0');
    return out;
}

inline QByteArray pointer(int offset) {
    QByteArray b;
    b.append(char(0xC0 | ((offset >> 8) & 0x3F)));
    b.append(char(offset & 0xFF));
    return b;
}

inline QByteArray header(int questions, int answers, int authority = 0, int additional = 0) {
    return u16(0) + u16(0x8400) + u16(questions) + u16(answers) + u16(authority) + u16(additional);
}

// One resource record with its owner name already encoded.
inline QByteArray record(const QByteArray& owner, int type, const QByteArray& data,
                         quint32 ttl = 120) {
    return owner + u16(type) + u16(0x8001) + u32(ttl) + u16(int(data.size())) + data;
}

inline QByteArray txtData(std::initializer_list<QByteArray> strings) {
    QByteArray out;
    for (const QByteArray& s : strings) {
        out.append(char(s.size()));
        out.append(s);
    }
    return out;
}

inline QByteArray srvData(int port, const QString& target) {
    return u16(0) + u16(0) + u16(port) + dnsName(target);
}

inline QByteArray aData(int a, int b, int c, int d) {
    QByteArray out;
    for (int v : {a, b, c, d}) out.append(char(v));
    return out;
}

// A printer's whole answer in one message: PTR, SRV, TXT and A.
inline QByteArray printerAnswer(const QString& instance, const QString& target, int port,
                                std::initializer_list<QByteArray> txt, const QByteArray& address,
                                quint32 ttl = 120) {
    const QString full = instance + "._ipp._tcp.local";
    return header(0, 4) + record(dnsName("_ipp._tcp.local"), 12, dnsName(full), ttl) +
           record(dnsName(full), 33, srvData(port, target), ttl) +
           record(dnsName(full), 16, txtData(txt), ttl) + record(dnsName(target), 1, address, ttl);
}

}  // namespace rj::ipp::test
