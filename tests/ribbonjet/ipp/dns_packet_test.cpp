/*
 * Checks the DNS reader and the query it builds against messages assembled byte by byte with the
 * builder's helpers. Most tests make a message, run parse() over it and compare the records that
 * come back; the last one drives seek(), name() and position() directly. Offsets inside a message
 * count from its first byte, and the header takes 12 bytes, so the first name starts at 12.
 * Malformed input has two expected outcomes: the records read before the fault, or a
 * DnsFormatError for the whole message.
 */
#include "ribbonjet/ipp/dns_packet.h"

#include <gtest/gtest.h>

#include "dns_message_builder.h"

namespace rj::ipp {
namespace {

using namespace rj::ipp::test;

// The name is written as length-prefixed labels: 4 "_ipp", 4 "_tcp", 5 "local", then a zero byte,
// 17 bytes in all. With the 12-byte header and 4 bytes of type and class that makes 33. The
// unicast request is the top bit of the class, so 0001 becomes 8001 and nothing else changes.
TEST(DnsPacket, QueryAsksForIppServicesWithOrWithoutTheUnicastBit) {
    const QByteArray name = QByteArray::fromHex("045f697070045f746370056c6f63616c00");
    EXPECT_EQ(DnsPacket::buildQuery(false), QByteArray::fromHex("000000000001000000000000") + name +
                                                QByteArray::fromHex("000c0001"));
    EXPECT_EQ(DnsPacket::buildQuery(true), QByteArray::fromHex("000000000001000000000000") + name +
                                               QByteArray::fromHex("000c8001"));
    EXPECT_EQ(DnsPacket::buildQuery(true).size(), 33);
    // Our own query read back: a question only, no records.
    EXPECT_TRUE(DnsPacket(DnsPacket::buildQuery(true)).parse().empty());
}

TEST(DnsPacket, ReadsPtrSrvTxtAndARecordsWithCompressedNames) {
    // The question names the service type; answers point back into it, as responders do.
    QByteArray m = header(1, 4) + dnsName("_ipp._tcp.local") + u16(12) + u16(1);
    const int typeAt = 12;
    // Taken before the first answer is appended, since it predicts where that answer's data will
    // start: 2 bytes of owner pointer, then 10 of type, class, TTL and length. Here that is 33 +
    // 12 = 45.
    const int instanceAt = int(m.size()) + 2 + 10;
    // The instance name is itself compressed: its own label, then a pointer to the service type.
    // The SRV and TXT owners point at this name, so reading them follows two pointers in a row.
    m += record(pointer(typeAt), 12, QByteArray("\x07Label 1") + pointer(typeAt));
    m += record(pointer(instanceAt), 33, u16(0) + u16(0) + u16(631) + dnsName("kc33.local"));
    m += record(pointer(instanceAt), 16, txtData({"UUID=abc", "ty=KC33", "rp=ipp/print"}));
    m += record(dnsName("kc33.local"), 1, aData(192, 168, 4, 7));
    m += record(dnsName("kc33.local"), 28, QByteArray(16, '\1'));  // AAAA: skipped

    const std::vector<DnsRecord> r = DnsPacket(m).parse();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].name, "_ipp._tcp.local");
    EXPECT_EQ(r[0].ptrName, "Label 1._ipp._tcp.local");
    EXPECT_EQ(r[1].name, "Label 1._ipp._tcp.local");
    EXPECT_EQ(r[1].type, DnsRecord::kSrv);
    EXPECT_EQ(r[1].srvPort, 631);
    EXPECT_EQ(r[1].srvTarget, "kc33.local");
    EXPECT_EQ(r[1].ttl, 120u);
    const std::map<QString, QString> txt = {{"UUID", "abc"}, {"ty", "KC33"}, {"rp", "ipp/print"}};
    EXPECT_EQ(r[2].txt, txt);
    EXPECT_EQ(r[3].name, "kc33.local");
    EXPECT_EQ(r[3].address, "192.168.4.7");
}

// An equals sign in first place does not split, so "=abc" is a key with an empty value. Empty
// strings add no pair, a repeated key keeps its last value, and bytes that are not UTF-8 become
// one replacement character each.
TEST(DnsPacket, TxtStringsSplitAtTheFirstEqualsSign) {
    const struct {
        std::initializer_list<QByteArray> strings;
        std::map<QString, QString> pairs;
    } cases[] = {
        {{"=abc"}, {{"=abc", ""}}},
        {{"a=b=c"}, {{"a", "b=c"}}},
        {{"flag", ""}, {{"flag", ""}}},
        {{"k=1", "k=2"}, {{"k", "2"}}},
        {{"k="}, {{"k", ""}}},
        {{"ty=\xff\xfe"}, {{"ty", QString(2, QChar::ReplacementCharacter)}}},
    };
    for (const auto& c : cases) {
        const QByteArray m =
            header(0, 1) + record(dnsName("x._ipp._tcp.local"), 16, txtData(c.strings));
        const auto r = DnsPacket(m).parse();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].txt, c.pairs) << (*c.strings.begin()).toStdString();
    }
    // A string reaching past the record's data ends the list, the next record still reads.
    const QByteArray cut = QByteArray("\x03k=1\x09z=2", 8);
    // In the 8 data bytes, "k=1" fits, but the second string claims 9 bytes where 3 are left. The
    // record's data length, not the strings, decides where the next record starts, so the address
    // is still found.
    const QByteArray m = header(0, 2) + record(dnsName("x._ipp._tcp.local"), 16, cut) +
                         record(dnsName("h.local"), 1, aData(10, 0, 0, 9));
    const auto r = DnsPacket(m).parse();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].txt, (std::map<QString, QString>{{"k", "1"}}));
    EXPECT_EQ(r[1].address, "10.0.0.9");
}

// Hostile and cut-off messages: each gives the records before the fault, or is rejected as a
// whole, and none reads outside the message.
TEST(DnsPacket, HostileMessagesStopWithinTheirBytes) {
    const QByteArray a = record(dnsName("h.local"), 1, aData(10, 0, 0, 1));
    // The owner name sits at offset 12 and points to offset 12. It is expected to read as an empty
    // name, with the record's fields still taken from behind the pointer.
    const QByteArray selfLoop =
        header(0, 1) + pointer(12) + u16(1) + u16(1) + u32(60) + u16(4) + aData(10, 0, 0, 2);
    // A label followed by a pointer back to it: 16 labels before the step limit.
    const QByteArray labelLoop = header(0, 1) + QByteArray("\x01x", 2) + pointer(12) + u16(1) +
                                 u16(1) + u32(60) + u16(4) + aData(10, 0, 0, 3);
    // A fault in the record framing, such as a data length of 40 with 4 bytes present, ends the
    // list and keeps what came before. The SRV row differs: its length of 2 fits the message, but
    // the fixed fields need 6 bytes, and that rejects the message.
    const struct {
        const char* what;
        QByteArray message;
        int records;        // -1: rejected
        QString firstName;  // of the last record read
    } cases[] = {
        {"11 bytes", header(0, 1).left(11), 0, {}},
        {"header only, counts claim more", header(9, 9, 9, 9), 0, {}},
        {"65535 questions in a short message", header(65535, 1) + QByteArray(5, '\0'), 0, {}},
        {"pointer to itself", selfLoop, 1, ""},
        {"label and pointer in a loop", labelLoop, 1, QStringList(16, "x").join('.')},
        {"pointer past the end",
         header(0, 1) + pointer(0x3FFF) + u16(1) + u16(1) + u32(9) + u16(4) + aData(10, 0, 0, 4), 1,
         ""},
        {"label longer than the message", header(0, 2) + a + QByteArray("\x3fshort"), 1, "h.local"},
        {"fewer than 10 bytes after the name", header(0, 2) + a + dnsName("y") + u16(1), 1,
         "h.local"},
        {"data length past the end",
         header(0, 2) + a + dnsName("y") + u16(1) + u16(1) + u32(9) + u16(40) + aData(1, 2, 3, 4),
         1, "h.local"},
        {"A record of 5 bytes skipped",
         header(0, 2) + record(dnsName("z"), 1, aData(1, 2, 3, 4) + "\5") + a, 1, "h.local"},
        {"SRV fields past the message",
         header(0, 1) + dnsName("s._ipp._tcp.local") + u16(33) + u16(1) + u32(9) + u16(2) + u16(0),
         -1,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DnsPacket p(c.message);
        if (c.records < 0) {
            EXPECT_THROW(p.parse(), DnsFormatError);
            continue;
        }
        const auto r = p.parse();
        // This has to stop the test on a mismatch, because the name check below compares only the
        // last record.
        ASSERT_EQ(int(r.size()), c.records);
        if (!r.empty()) {
            EXPECT_EQ(r.back().name, c.firstName);
        }
        // The cursor may stand at the end of the message but not behind it, even after a fault.
        EXPECT_LE(p.position(), c.message.size());
    }
}

// Following a pointer must not move the place where reading resumes. "host" at 19 takes 5 bytes
// and its pointer 2, so the reader goes on at 26 although the name ended back at "local". At 32,
// the end of the message, the name is empty and the position stays.
TEST(DnsPacket, NameReadEndsAfterTheFirstPointerOrTheZeroByte) {
    // "local" at 12, then "host" + pointer to "local" at 19, then "tail".
    const QByteArray m = header(0, 0) + dnsName("local") + QByteArray("\x04host", 5) + pointer(12) +
                         dnsName("tail.");
    const struct {
        int at;
        QString name;
        int after;
    } cases[] = {{12, "local", 19}, {19, "host.local", 26}, {26, "tail", 32}, {32, "", 32}};
    for (const auto& c : cases) {
        DnsPacket p(m);
        p.seek(c.at);
        // name() moves the cursor, so the position is compared after it.
        EXPECT_EQ(p.name(), c.name) << c.at;
        EXPECT_EQ(p.position(), c.after) << c.at;
    }
}

}  // namespace
}  // namespace rj::ipp
