#pragma once
// One XML part as a list of events, read by the decoder's linear scanner and by
// QXmlStreamReader, so the two can be held side by side: whatever the scanner accepts,
// QXmlStreamReader must accept with the same events.

#include <QStringList>
#include <QXmlStreamReader>
#include <optional>

#include "spreadsheet/readers/strict_xml_scanner.h"

namespace qm::sheets::testing {

inline void addText(QStringList& out, const QString& text) {
    if (!out.isEmpty() && out.back().startsWith(u"T:"))
        out.back() += text;
    else
        out << QStringLiteral("T:") + text;
}

// nullopt when the scanner leaves the part to QXmlStreamReader.
inline std::optional<QStringList> scannerEvents(const QByteArray& bytes) {
    QStringList out;
    try {
        StrictXmlScanner xml(bytes);
        for (auto e = xml.next(); e != StrictXmlScanner::EndDocument; e = xml.next()) {
            if (e == StrictXmlScanner::StartElement) {
                QString s = QStringLiteral("S:") + QString::fromUtf8(xml.qualifiedName());
                for (const auto& [name, value] : xml.attributes()) {
                    if (name == "xmlns" || name.startsWith("xmlns:")) continue;
                    s += u' ' + QString::fromUtf8(name) + u'=' + StrictXmlScanner::decoded(value);
                }
                out << s;
            } else if (e == StrictXmlScanner::EndElement) {
                out << QStringLiteral("E:") + QString::fromUtf8(xml.qualifiedName());
            } else {
                addText(out, StrictXmlScanner::decoded(xml.rawText()));
            }
        }
    } catch (const StrictXmlScanner::Bail&) {
        return std::nullopt;
    }
    return out;
}

// nullopt when QXmlStreamReader refuses the part.
inline std::optional<QStringList> qtEvents(const QByteArray& bytes) {
    QStringList out;
    QXmlStreamReader xml(bytes);
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
            case QXmlStreamReader::StartElement: {
                ++depth;
                QString s = QStringLiteral("S:") + xml.qualifiedName().toString();
                for (const auto& a : xml.attributes())
                    s += u' ' + a.qualifiedName().toString() + u'=' + a.value().toString();
                out << s;
                break;
            }
            case QXmlStreamReader::EndElement:
                --depth;
                out << QStringLiteral("E:") + xml.qualifiedName().toString();
                break;
            case QXmlStreamReader::Characters:
                // Outside the root only layout whitespace can stand; the scanner skips it.
                if (depth > 0) addText(out, xml.text().toString());
                break;
            case QXmlStreamReader::StartDocument:
            case QXmlStreamReader::EndDocument:
                break;
            default:
                out << QStringLiteral("other:%1").arg(xml.tokenString());
        }
    }
    if (xml.hasError()) return std::nullopt;
    return out;
}

}  // namespace qm::sheets::testing
