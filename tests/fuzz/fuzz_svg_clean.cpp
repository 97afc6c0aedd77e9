// SVG drawings as the picture codec hands them to the renderer: whatever the bytes, encoding
// or entities, the cleaned drawing names no outside resource. The check reads the cleaned
// drawing on its own, as the renderer does (names as written, no namespace processing).
#include <QXmlStreamReader>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "ribbonjet/dithers/codec/picture_codec.h"

using namespace qm;

namespace {

QStringView localName(QStringView qualified) {
    return qualified.mid(qualified.lastIndexOf(u':') + 1);
}

// True when the drawing holds a style sheet instruction, a document type, or an image element
// whose reference is not held in the drawing itself.
bool namesOutsideResource(const QByteArray& xml) {
    QXmlStreamReader in(xml);
    in.setNamespaceProcessing(false);
    while (!in.atEnd()) {
        switch (in.readNext()) {
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                return true;
            case QXmlStreamReader::StartElement:
                if (localName(in.qualifiedName()).compare(u"image", Qt::CaseInsensitive) != 0)
                    break;
                for (const auto& a : in.attributes()) {
                    if (localName(a.qualifiedName()).compare(u"href", Qt::CaseInsensitive) == 0 &&
                        !a.value().startsWith(u"data:"))
                        return true;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ensureApplication();
    QByteArray cleaned;
    try {
        cleaned = rj::dithers::PictureCodec::svgXml(fuzz::bytesOf(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    if (namesOutsideResource(cleaned)) std::abort();
    return 0;
}
