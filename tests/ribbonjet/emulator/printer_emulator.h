#pragma once
// A label printer on a loopback TCP port, for the SDK's tests: it answers the queries of VTL,
// TSPL, TSPL-old and CPCL printers and decodes the images it is sent (and those of the colour
// printer's image frame), read by their byte
// layouts alone (its own frame parser, zlib for inflating and checksums), so that a print job
// can be checked bit for bit against the image it started from.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace rj::test {

enum class EmulatedLanguage { VTL, TSPL, TSPLOld, CPCL, Colour };

struct EmulatedImage {
    int rowBytes = 0;  // bytes a row as the printer got them
    int height = 0;
    int x = 0;  // position the command gave (TSPL and CPCL)
    int y = 0;
    QByteArray rows;
    int feedRows = 0;  // empty rows before the image (VTL)

    // Each row cut to its first `bytes` bytes.
    QByteArray rowsCut(int bytes) const;
};

class PrinterEmulator {
public:
    explicit PrinterEmulator(EmulatedLanguage language, int dotsPerMM = 8);
    ~PrinterEmulator();
    PrinterEmulator(const PrinterEmulator&) = delete;
    PrinterEmulator& operator=(const PrinterEmulator&) = delete;

    // Listens on 127.0.0.1; the port, 0 when listening failed.
    quint16 listen();

    // What the printer says about itself.
    QString model = QStringLiteral("EMU-1");
    QString firmware = QStringLiteral("1.4.0");
    QString serial = QStringLiteral("SN0042");
    int vtlVersion = 1;  // the VTL version of its answers
    // When false it hears but never answers.
    bool answers = true;
    // Cuts the link the moment an image's header has arrived, before its data: of every
    // image, or of label dropAtLabel only (1 for the first, 0 for none).
    bool dropAfterImageHeader = false;
    int dropAtLabel = 0;
    // The colour printer's frame does not say how wide a row is.
    int colourRowBytes = 0;
    // Faults from a chosen label on (1 for the first label it gets, 0 for never): the label
    // that meets the fault is not printed and gets no page report. Out of paper and an open
    // lid show in the state it answers; silence answers nothing at all any more.
    int paperOutAtLabel = 0;
    int lidOpenAtLabel = 0;
    int silentFromLabel = 0;
    // Every answer and report leaves this long after what it answers, in order.
    int replyDelayMs = 0;

    const std::vector<EmulatedImage>& images() const { return images_; }
    // Labels it put on paper.
    int printedCount() const { return printed_; }
    // Every byte received, on every connection.
    const QByteArray& received() const { return received_; }
    int connectionCount() const { return connections_; }
    // Decoding faults, for the test's message: none in a good run.
    const QStringList& faults() const { return faults_; }
    // Closes the open connection from the printer's side.
    void dropConnection();

private:
    void onNewConnection();
    void onData();
    void send(const QByteArray& bytes);
    // An image has arrived whole: printed unless a fault meets it.
    void labelArrived();
    // Handles what it can of the buffer; false when it has to wait for more.
    bool stepText();
    bool stepColour();
    // True when the link was cut here.
    bool dropAtImageHeader();
    bool stepVtl();
    void finishVtlImage();
    QByteArray vtlAnswer(int group, int command, const QByteArray& data) const;

    EmulatedLanguage language_;
    int dotsPerMM_;
    QTcpServer* server_ = nullptr;
    QTcpSocket* socket_ = nullptr;
    QByteArray buffer_;
    QByteArray received_;
    int connections_ = 0;
    std::vector<EmulatedImage> images_;
    QStringList faults_;
    int printed_ = 0;
    bool lastPrinted_ = false;
    bool silent_ = false;
    int status_ = 0;       // the state byte: 0x02 lid open, 0x04 out of paper
    QString pendingSetc_;  // an older TSPL setting read back on the next READC X
    // VTL state
    int rowDots_ = 0;
    bool inImage_ = false;
    int pendingFeed_ = 0;
    EmulatedImage current_;
    QByteArray zstream_;
};

}  // namespace rj::test
