#pragma once
// One PDF file rendered page by page to PNG records for print: 300 dots per inch, shrunk to
// fit 2000 x 2000 pixels, annotations drawn, on white. The engine runs in a process of its
// own (PdfEngineProcess) with a time limit per call and a memory limit, so a file that hangs
// or crashes it fails with a PdfError and the next file gets a new process. Every engine call
// of every document goes through one worker thread, one at a time. A PdfUtils itself is used
// from one thread (the UI's): it opens its file on first use and keeps it open until dispose.

#include <qcoro/qcorotask.h>

#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "foundation/async/async_mutex.h"
#include "ribbonjet/dithers/dither_error.h"
#include "ribbonjet/dithers/pdf/pdf_engine_process.h"
#include "ribbonjet/models/rj_file_image.h"

namespace rj::dithers {

// A PDF that cannot be opened or a page that cannot be rendered.
class PdfError : public DitherError {
public:
    using DitherError::DitherError;
};

// The user gave up on the password: the caller ends quietly, with no error shown.
class PdfPasswordCancelled : public PdfError {
public:
    PdfPasswordCancelled() : PdfError("password entry cancelled") {}
};

// The user cancelled the opening or drawing: not a failure of the file.
class PdfCancelled : public PdfError {
public:
    PdfCancelled() : PdfError("cancelled") {}
};

struct RjPdfPage {
    models::RjFileImage image;  // PNG, width x height pixels
};

class PdfUtils {
public:
    // Asked when the file is encrypted; attempt counts the passwords refused so far (0 at the
    // first ask). An empty optional gives up.
    using PasswordProvider = std::function<QCoro::Task<std::optional<QString>>(int attempt)>;

    // The pixel size at 300 dots per inch, capped to 2000 x 2000 with the aspect ratio kept;
    // never enlarged. Real numbers, as computed.
    static QSizeF renderSize(QSizeF pagePoints);
    // renderSize in whole pixels (rounded, at least 1).
    static QSize renderPixels(QSizeF pagePoints);

    PdfUtils(QString file, PasswordProvider passwordProvider, PdfEngineLimits limits = {});
    ~PdfUtils();
    PdfUtils(const PdfUtils&) = delete;
    PdfUtils& operator=(const PdfUtils&) = delete;

    const QString& file() const { return file_; }

    // Opens the file when it is not open (asking for the password while it is refused).
    // PdfError when it cannot be opened; PdfPasswordCancelled when the user gives up.
    QCoro::Task<void> pdfDocument();
    QCoro::Task<int> pageCount();
    // PdfError "render pdf page failed" when the engine gives no picture.
    QCoro::Task<RjPdfPage> getPdfPage(int index);
    // The page drawn at `pixels` (for a print at the printer's resolution), shrunk with its
    // aspect ratio kept when it is beyond the engine's bounds (boundedPrintPixels). With a
    // `part` (in those pixels), only that part of the page is drawn, at that scale; a part
    // beyond the bounds fails.
    QCoro::Task<RjPdfPage> getPdfPageAt(int index, QSize pixels, QRect part = {});
    // As getPdfPageAt, the page's pixels on white as they leave the engine, with no encoding:
    // 8-bit grey, or blue-green-red with `colour`. A part beyond the engine's bounds (or
    // beyond `tileBound` when given) is drawn in tiles of one size and put together. With
    // `exactScale` a part of any size is drawn at exactly the page's scale (without, its scale
    // is the page's to a rounding that follows the part's size).
    QCoro::Task<cv::Mat> getPdfPixelsAt(int index, QSize pixels, QRect part, bool colour,
                                        QSize tileBound = {}, bool exactScale = false);
    // Pages 0 .. lastIndex in order; all are queued at once. Fails as a whole when one page
    // fails. lastIndex -1 gives an empty list without opening the file.
    QCoro::Task<std::vector<RjPdfPage>> renderPdfPages(int lastIndex);
    QCoro::Task<std::vector<RjPdfPage>> renderAllPdfPages();
    // Closes the document; a later call opens it again.
    QCoro::Task<void> dispose();
    // The user's cancel, from the UI thread: the engine call in progress for this file ends at
    // once (its engine process is stopped) and every call of it after this fails with
    // PdfCancelled, without waiting for the engine. dispose still closes.
    void cancel();

    struct Engine;

private:
    QString file_;
    PasswordProvider passwordProvider_;
    qm::AsyncMutex lock_;
    std::shared_ptr<Engine> engine_;
};

}  // namespace rj::dithers
