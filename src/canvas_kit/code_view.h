#pragma once
// Barcodes and two-dimensional codes: which symbology each stored type is, which texts it
// takes, the module matrix of a text, and the code element's view with its human-readable
// text and its "Input Format Error" fallback.

#include <QByteArray>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "element_model/items/draw_attribute_item.h"
#include "element_model/items/text_style.h"

namespace qm::canvas {

// How an element view draws: on the editing canvas (and thumbnails) or for a printer.
enum class ShowItemType { canvas, print };

class BarcodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The encoded symbol: rows of modules, each row a run of dark (true) and light modules.
struct CodeMatrix {
    int width = 0;  // modules per row
    std::vector<std::vector<bool>> rows;
    // Height of one row in module widths (PDF417 rows are three modules high).
    double rowHeight = 1;
    // The text encoded, completed (EAN and UPC check digits) as the symbol carries it.
    QString text;
};

namespace Barcode {
bool isTwoDimensional(model::CodeEncodingType type);
// The symbology's name, for messages and logs.
QString name(model::CodeEncodingType type);
// Why the text cannot be encoded; none when it can.
std::optional<QString> check(model::CodeEncodingType type, const QString& text);
// EAN-8, EAN-13 and UPC-A texts without their check digit get it; others stay.
QString normalize(model::CodeEncodingType type, const QString& text);
// Digits of EAN-8 and EAN-13 without the check digit.
int minDataLength(model::CodeEncodingType type);
// The symbol of a checked text, cached by symbology and text. BarcodeError on a text the
// check refuses or the encoder fails on.
std::shared_ptr<const CodeMatrix> encode(model::CodeEncodingType type, const QString& text);
std::size_t cacheSize();
}  // namespace Barcode

// What the fallback of an invalid text encodes: "123456" for an empty text, else its digits
// fitted to the symbology.
QString fallbackCodeText(model::CodeEncodingType type, const QString& text);

// A one-dimensional code with its optional text under the bars, filling the box, bars black;
// the text is drawn in the style at the style's size. A two-dimensional symbology is drawn
// with square modules, fitted and centred.
struct BarcodePainter {
    QString data;
    model::CodeEncodingType barcode = model::CodeEncodingType::code128;
    bool drawText = false;
    model::TextStyle textStyle;
    double textPadding = 0;
    model::CodeTextAlignment textAlignment = model::CodeTextAlignment::center;

    bool operator==(const BarcodePainter&) const = default;
    QByteArray dataBytes() const { return data.toUtf8(); }
    // The size for unbounded constraints: 200 × 100, or twice the height wide.
    static QSizeF computeSize(double maxWidth, double maxHeight);
    void paint(QPainter& painter, const QSizeF& size) const;
};

// The stand-alone code view (the QR sign-in page): the text's code in black, no text.
struct BarcodeWidget {
    QString data;
    model::CodeEncodingType barcode = model::CodeEncodingType::qrCode;

    QByteArray dataBytes() const { return data.toUtf8(); }
    BarcodePainter painter() const;
    void paint(QPainter& painter, const QSizeF& size) const {
        this->painter().paint(painter, size);
    }
};

// A two-dimensional code scaled to fit the box and centred, square modules.
void paintMatrixCode(QPainter& painter, const CodeMatrix& m, const QSizeF& box);

// The code element's view in its own box; an empty box when the element is not a complete
// code element.
namespace ShowCodeWidget {
void paint(QPainter& painter, const model::DrawAttributeItem& e, ShowItemType showType);
}  // namespace ShowCodeWidget

// The text a code element encodes: its text payload's content (or "123456"), or the shown
// serial number.
QString codeElementText(const model::DrawAttributeItem& e);

}  // namespace qm::canvas
