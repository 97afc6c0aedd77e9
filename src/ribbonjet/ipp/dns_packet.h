#pragma once
// A small DNS message codec for the program's own multicast DNS queries: the one query it
// asks and a reader of the PTR, SRV, TXT and A records of the answers. Answers come from
// anyone on the network, so every length is checked before it is read and a name follows at
// most 32 labels and compression pointers together.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

namespace rj::ipp {

// A read past the end of the message; the whole datagram is dropped.
class DnsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DnsRecord {
    // Record types read; the rest are skipped.
    static constexpr int kA = 1, kPtr = 12, kTxt = 16, kSrv = 33;

    QString name;
    int type = 0;
    std::uint32_t ttl = 0;
    QString ptrName;
    QString srvTarget;
    int srvPort = 0;
    QString address;
    std::map<QString, QString> txt;

    bool operator==(const DnsRecord&) const = default;
};

class DnsPacket {
public:
    static constexpr int kHeaderSize = 12;
    static constexpr int kMaxNameSteps = 32;

    explicit DnsPacket(QByteArray bytes) : bytes_(std::move(bytes)) {}

    // The PTR question for "_ipp._tcp.local"; the QU bit asks for a unicast answer.
    static QByteArray buildQuery(bool unicastResponse);

    // The records of the message, in order. A record whose data reaches past the end stops
    // the reading and keeps those before it; throws DnsFormatError when a record's own
    // fields run past the end of the message.
    std::vector<DnsRecord> parse();

    int position() const { return pos_; }
    void seek(int at) { pos_ = at; }
    // A domain name from the read position, following compression pointers.
    QString name();

private:
    int u8();
    int u16();
    std::uint32_t u32();
    void need(qsizetype count) const;
    std::map<QString, QString> txtPairs(int end);

    QByteArray bytes_;
    int pos_ = 0;
};

}  // namespace rj::ipp
