/*
 * Reads a PNG through libpng into 8-bit grey or four-channel pixels, shrinking it where a smaller
 * size is asked. Each entry point makes a Job, which open() ties to the bytes and takes through
 * header(), where the transforms are fixed; only then may rows be read, in their order. An error
 * in libpng jumps back into the small step that called it, which returns false, and fail() turns
 * the kept message into an exception. The Job's destructor frees libpng's state on every way out.
 */
#include "ribbonjet/dithers/codec/png_pixels.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"

namespace rj::dithers::PngPixels {

namespace {

// Everything libpng's callbacks reach. libpng reports a fatal error by jumping back to the
// setjmp of the step that ran; only its own frames and these callbacks lie between.
struct Job {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Borrowed from the caller's byte array, which must outlive the reading. libpng also holds
    // this Job's address, so a Job must stay where it was made.
    const uchar* data = nullptr;
    std::size_t left = 0;
    std::string message;
    bool cancelled = false;
    // From the header, after the transforms.
    std::uint32_t width = 0, height = 0;
    int channels = 0;
    bool opaque = true;
    bool interlaced = false;

    ~Job() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void onRead(png_structp png, png_bytep out, png_size_t length) {
    auto* job = static_cast<Job*>(png_get_io_ptr(png));
    // Refusing a request larger than what is left keeps the copy inside the array.
    if (length > job->left) png_error(png, "the data ends early");
    std::memcpy(out, job->data, length);
    job->data += length;
    job->left -= length;
}

void onError(png_structp png, png_const_charp message) {
    auto* job = static_cast<Job*>(png_get_error_ptr(png));
    // The first message is the one kept; it is stored here because nothing else survives the jump
    // for fail() to report.
    if (job->message.empty()) job->message = message ? message : "damaged data";
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

bool header(Job& job) {
    // A jump target holds only while the function that set it still runs, so every step sets its
    // own. The steps keep no C++ objects with destructors, which a jump would skip.
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_set_read_fn(job.png, &job, onRead);
    png_read_info(job.png, job.info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(job.png, job.info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
    const bool transparentColour = png_get_valid(job.png, job.info, PNG_INFO_tRNS) != 0;
    job.opaque = !(colour & PNG_COLOR_MASK_ALPHA) && !transparentColour;
    png_set_expand(job.png);  // palette to colour, grey to 8 bits, a transparent colour to alpha
    if (depth == 16) png_set_scale_16(job.png);
    const bool grey = !(colour & PNG_COLOR_MASK_COLOR) && colour != PNG_COLOR_TYPE_PALETTE;
    if (grey && job.opaque) {
        job.channels = 1;
    } else {
        // Grey with transparency is widened to colour, so a result has either one channel or four.
        if (grey) png_set_gray_to_rgb(job.png);
        png_set_bgr(job.png);
        // The filler makes opaque colour four bytes a pixel too: 100 RGB pixels of 16 bits take
        // 600 bytes as stored, 300 once scaled to 8 bits, and 400 with the filler.
        if (job.opaque) png_set_filler(job.png, 0xFF, PNG_FILLER_AFTER);
        job.channels = 4;
    }
    job.interlaced = interlace != PNG_INTERLACE_NONE;
    if (job.interlaced) png_set_interlace_handling(job.png);
    // The row size asked for below reflects the transforms only after this call, so all of them
    // must be set before it.
    png_read_update_info(job.png, job.info);
    job.width = w;
    job.height = h;
    // Callers size their row buffers as width times channels; a longer row would be written past
    // their end.
    if (png_get_rowbytes(job.png, job.info) != std::size_t(w) * std::size_t(job.channels))
        png_error(job.png, "an unexpected row layout");
    return true;
}

bool whole(Job& job, png_bytepp rows) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_read_image(job.png, rows);
    return true;
}

bool oneRow(Job& job, png_bytep row) {
    if (setjmp(png_jmpbuf(job.png))) return false;
    png_read_row(job.png, row, nullptr);
    return true;
}

[[noreturn]] void fail(const Job& job) {
    throw PictureDecodeError("the PNG picture cannot be decoded: " + job.message);
}

void open(Job& job, const QByteArray& bytes) {
    throwIfPictureWorkCancelled();
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, onError, onWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
    if (!job.png || !job.info) throw PictureDecodeError("no memory for the PNG picture");
    job.data = reinterpret_cast<const uchar*>(bytes.constData());
    job.left = std::size_t(bytes.size());
    if (!header(job)) fail(job);
}

// Each output pixel is the mean of the input pixels of its box: rows and columns are shared
// out by whole pixels, so only one input row and one row of sums are held.
void readScaled(Job& job, cv::Mat& out) {
    const int inW = int(job.width), inH = int(job.height), ch = job.channels;
    std::vector<uchar> row(std::size_t(inW) * ch);
    std::vector<std::uint64_t> sums(std::size_t(out.cols) * ch);
    std::vector<int> column(inW);          // the output column of each input column
    std::vector<int> across(out.cols, 0);  // input columns in each output column
    for (int x = 0; x < inW; ++x) {
        // Ten columns shrunk to four go to 0,0,0,1,1,2,2,2,3,3, so across holds 3,2,3,2. No count
        // is zero as long as the output is no wider than the input.
        column[x] = int(std::int64_t(x) * out.cols / inW);
        ++across[column[x]];
    }
    int y = 0;
    for (int oy = 0; oy < out.rows; ++oy) {
        // Rows are shared out the same way: ten into four end at 2, 5, 7 and 10. y runs on from
        // box to box, since libpng hands out rows only in sequence.
        const int end = int(std::int64_t(oy + 1) * inH / out.rows);
        std::fill(sums.begin(), sums.end(), 0);
        const int down = end - y;
        for (; y < end; ++y) {
            if ((y & 63) == 0 && pictureWorkCancelled()) throw PictureWorkCancelled();
            if (!oneRow(job, row.data())) fail(job);
            for (int x = 0; x < inW; ++x) {
                const uchar* p = &row[std::size_t(x) * ch];
                std::uint64_t* s = &sums[std::size_t(column[x]) * ch];
                for (int c = 0; c < ch; ++c) s[c] += p[c];
            }
        }
        uchar* o = out.ptr<uchar>(oy);
        for (int ox = 0; ox < out.cols; ++ox) {
            // Adding half the count makes the division round to the nearest value: a sum of 5 over
            // 2 pixels gives 3.
            const std::uint64_t n = std::uint64_t(across[ox]) * std::uint64_t(std::max(down, 1));
            for (int c = 0; c < ch; ++c)
                o[ox * ch + c] = uchar((sums[std::size_t(ox) * ch + c] + n / 2) / n);
        }
    }
}

}  // namespace

bool readsLayout(QImage::Format f) {
    switch (f) {
        case QImage::Format_Grayscale16:
        case QImage::Format_RGBA64:
        case QImage::Format_RGBX64:
        case QImage::Format_Indexed8:
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            return true;
        default:
            return false;
    }
}

Layout layoutOf(const QByteArray& bytes) {
    Job job;
    open(job, bytes);
    return {QSize(int(job.width), int(job.height)), job.channels, job.interlaced};
}

qint64 extraBytes(const Layout& layout, QSize size) {
    const qint64 row = qint64(layout.size.width()) * layout.channels;
    if (layout.interlaced && size != layout.size) return row * layout.size.height();
    // One byte a sample for the row and eight for its 64-bit sum: 4000 pixels of four channels
    // count as 144000 bytes.
    return row * 9;  // a row, and a row of sums
}

Pixels decode(const QByteArray& bytes, QSize size) {
    Job job;
    open(job, bytes);
    const QSize own(int(job.width), int(job.height));
    // Never enlarged and never below one pixel a side; readScaled relies on both to have input for
    // every box.
    size = size.boundedTo(own).expandedTo(QSize(1, 1));
    const int type = job.channels == 1 ? CV_8UC1 : CV_8UC4;
    cv::Mat out(size.height(), size.width(), type);
    if (job.interlaced) {
        // The passes fill the whole picture in turn: it is read whole, then shrunk.
        cv::Mat full = size == own ? out : cv::Mat(own.height(), own.width(), type);
        std::vector<png_bytep> rows(std::size_t(full.rows));
        for (int y = 0; y < full.rows; ++y) rows[std::size_t(y)] = full.ptr<uchar>(y);
        throwIfPictureWorkCancelled();
        if (!whole(job, rows.data())) fail(job);
        // At its own size full shares out's buffer and is already the result.
        if (full.data != out.data) cv::resize(full, out, out.size(), 0, 0, cv::INTER_AREA);
    } else if (size == own) {
        for (int y = 0; y < out.rows; ++y) {
            if ((y & 63) == 0 && pictureWorkCancelled()) throw PictureWorkCancelled();
            if (!oneRow(job, out.ptr<uchar>(y))) fail(job);
        }
    } else {
        readScaled(job, out);
    }
    return {out, job.opaque};
}

}  // namespace rj::dithers::PngPixels
