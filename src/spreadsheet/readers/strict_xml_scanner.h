#pragma once
// A linear pull scanner over UTF-8 XML for the decoder's hot parts (worksheets, shared
// strings). It reads only the plain subset real workbooks use and throws Bail on anything
// else or anything malformed, so the caller can hand the part to QXmlStreamReader, which
// then accepts or refuses it with its own message. What it accepts, QXmlStreamReader
// accepts too, with the same elements, attributes and text.

#include <QByteArrayView>
#include <QString>
#include <cstring>
#include <optional>
#include <vector>

namespace qm::sheets {

inline bool sameBytes(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(b.size())) == 0;
}

class StrictXmlScanner {
public:
    struct Bail {};
    struct Attr {
        QByteArrayView qname, value;  // value raw
    };
    enum Event { StartElement, EndElement, Characters, EndDocument };

    explicit StrictXmlScanner(QByteArrayView doc);

    // The next event; throws Bail.
    Event next();

    // Of the current start or end element.
    QByteArrayView localName() const { return local_; }
    QByteArrayView qualifiedName() const { return qname_; }
    // The raw (undecoded) value of the current start element's attribute, by qualified name.
    std::optional<QByteArrayView> attribute(QByteArrayView qname) const;
    const std::vector<Attr>& attributes() const { return attrs_; }
    // The raw bytes of the current characters event (entities not yet decoded).
    QByteArrayView rawText() const { return text_; }
    // Whether the current characters hold a reference, which appendDecoded resolves.
    bool textReferences() const { return textReferences_; }
    // The current characters, decoded, appended to `out`.
    void appendText(QString& out) const;

    // Checked raw text with its entity references decoded.
    static void appendDecoded(QByteArrayView raw, QString& out);
    static QString decoded(QByteArrayView raw);

    // After a start element: all text below it up to its end element, child elements
    // included; `raw` is set when that text is one run without references.
    struct Content {
        QByteArrayView raw;
        bool isRaw = true;
        QString text;
        QString toString() const { return isRaw ? QString::fromUtf8(raw) : text; }
    };
    Content readElementText();

private:
    struct Ns {
        QByteArrayView prefix;
        int depth;
    };
    QByteArrayView name();
    void text(qsizetype end, bool inAttribute);
    qsizetype entity(qsizetype at) const;
    qsizetype utf8(qsizetype at) const;
    void declaration();
    void startTag();
    void endTag();
    bool declared(QByteArrayView prefix) const;
    void skipSpace();

    const char* d_;
    qsizetype n_;
    qsizetype pos_ = 0;
    bool rootSeen_ = false;
    bool pendingEnd_ = false;
    bool references_ = false;      // the last checked text held a reference
    bool textReferences_ = false;  // the current characters hold one
    qsizetype nameColon_ = -1;     // in the last name read
    std::vector<QByteArrayView> stack_;
    std::vector<Ns> ns_;
    std::vector<Attr> attrs_;
    QByteArrayView local_, qname_, text_;
};

}  // namespace qm::sheets
