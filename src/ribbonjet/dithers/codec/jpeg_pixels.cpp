#include "ribbonjet/dithers/codec/jpeg_pixels.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
// After the headers that declare size_t and FILE, which it needs.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <opencv2/imgproc.hpp>
#include <string>

#include "ribbonjet/dithers/codec/picture_codec.h"
#include "ribbonjet/dithers/codec/picture_data.h"
#include "ribbonjet/dithers/codec/picture_jobs.h"

namespace rj::dithers::JpegPixels {

namespace {

enum class Stop { none, damage, scans, cancelled };

// Everything the C callbacks reach, in one place. libjpeg reports a fatal error by calling
// error_exit, which must not return: it jumps back to the setjmp of the step that ran. Only
// libjpeg's own frames and these callbacks lie between, so no destructor is skipped.
struct Job {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    Stop stop = Stop::none;
    int maxScans = PictureCodec::kMaxJpegScans;
    char message[JMSG_LENGTH_MAX] = {};
    bool created = false;
    // The data ran out (libjpeg went on as if the picture ended there), and a scan then needed
    // more of it than there was: the file is cut short. Running out alone is a file without its
    // end marker, which is whole.
    bool ranOut = false;
    bool starved = false;
};

Job& jobOf(j_common_ptr c) {
    return *static_cast<Job*>(c->client_data);
}

void onError(j_common_ptr c) {
    Job& job = jobOf(c);
    if (job.stop == Stop::none) {
        job.stop = Stop::damage;
        (*c->err->format_message)(c, job.message);
    }
    std::longjmp(job.jump, 1);
}

// Warnings (a damaged scan, a bogus progression) are not printed; the decoding goes on. Those
// that tell the data ended early are noted.
void onMessage(j_common_ptr c, int level) {
    if (level >= 0) return;
    Job& job = jobOf(c);
    if (c->err->msg_code == JWRN_JPEG_EOF) job.ranOut = true;
    if (c->err->msg_code == JWRN_HIT_MARKER) job.starved = true;
}

// Called for every row of blocks of every scan while the scans are read, and for every batch
// of rows given out: the scan count and the cancel are checked here.
void onProgress(j_common_ptr c) {
    Job& job = jobOf(c);
    if (job.info.input_scan_number > job.maxScans) {
        job.stop = Stop::scans;
    } else if (pictureWorkCancelled()) {
        job.stop = Stop::cancelled;
    } else {
        return;
    }
    std::longjmp(job.jump, 1);
}

// The scans the file holds: its start-of-scan markers, the entropy-coded data after each
// skipped (a marker there is 0xFF followed by neither 0x00, a fill 0xFF nor a restart).
// One pass over the bytes, long before libjpeg would have walked the scans.
int scansIn(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    int scans = 0;
    qsizetype i = 2;  // after the start of image
    while (i + 4 <= n) {
        if (b[i] != 0xFF) return scans;
        const uchar marker = b[i + 1];
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        if (marker == 0xD9) return scans;  // end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        i += 2 + ((qsizetype(b[i + 2]) << 8) | b[i + 3]);
        if (marker != 0xDA) continue;
        ++scans;
        while (i + 1 < n && !(b[i] == 0xFF && b[i + 1] != 0x00 && b[i + 1] != 0xFF &&
                              !(b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7)))
            ++i;
    }
    return scans;
}

// Reads the header and sets the output: colour space and the eighths to scale by.
bool start(Job& job, const QByteArray& bytes, int eighths) {
    if (setjmp(job.jump)) return false;
    job.info.err = jpeg_std_error(&job.errors);
    job.errors.error_exit = onError;
    job.errors.emit_message = onMessage;
    job.info.client_data = &job;
    jpeg_create_decompress(&job.info);
    job.created = true;
    job.info.mem->max_memory_to_use = long(PictureCodec::kAllocationLimitMb) * 1024 * 1024;
    job.progress.progress_monitor = onProgress;
    job.info.progress = &job.progress;
    jpeg_mem_src(&job.info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&job.info, TRUE) != JPEG_HEADER_OK) {
        job.stop = Stop::damage;
        std::strcpy(job.message, "no picture in the data");
        return false;
    }
    // Scans weighed by the picture's size, counted in the file before any is decoded.
    job.maxScans =
        PictureCodec::maxJpegScans(QSize(int(std::min<JDIMENSION>(job.info.image_width, 65535)),
                                         int(std::min<JDIMENSION>(job.info.image_height, 65535))));
    if (scansIn(bytes) > job.maxScans) {
        job.stop = Stop::scans;
        return false;
    }
    switch (job.info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            job.info.out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            job.info.out_color_space = JCS_CMYK;
            break;
        default:
            job.info.out_color_space = JCS_EXT_BGRX;
            break;
    }
    job.info.scale_num = unsigned(eighths);
    job.info.scale_denom = 8;
    jpeg_calc_output_dimensions(&job.info);
    return true;
}

// Decodes every row into `out` (output_height rows of `step` bytes). CMYK rows go through
// `cmyk`, a row of four bytes a pixel, and are made BGRX as Qt's reader does (Adobe's
// inverted CMYK: each colour times black).
bool pixels(Job& job, uchar* out, std::size_t step, uchar* cmyk) {
    if (setjmp(job.jump)) return false;
    jpeg_start_decompress(&job.info);
    const bool fromCmyk = job.info.out_color_space == JCS_CMYK;
    while (job.info.output_scanline < job.info.output_height) {
        uchar* row = out + std::size_t(job.info.output_scanline) * step;
        JSAMPROW rows[1] = {fromCmyk ? cmyk : row};
        if (jpeg_read_scanlines(&job.info, rows, 1) != 1) break;  // cut short: rows stay black
        if (fromCmyk) {
            for (JDIMENSION x = 0; x < job.info.output_width; ++x) {
                const uchar* p = cmyk + 4 * x;
                const int k = p[3];
                row[4 * x + 0] = uchar(k * p[2] / 255);
                row[4 * x + 1] = uchar(k * p[1] / 255);
                row[4 * x + 2] = uchar(k * p[0] / 255);
                row[4 * x + 3] = 0xFF;
            }
        }
    }
    return true;
}

[[noreturn]] void fail(const Job& job) {
    switch (job.stop) {
        case Stop::scans:
            throw PictureDecodeError(
                "the JPEG picture holds more than " + std::to_string(job.maxScans) + " scans" +
                (job.maxScans < PictureCodec::kMaxJpegScans
                     ? " for its " + std::to_string(job.info.image_width) + " x " +
                           std::to_string(job.info.image_height) + " pixels"
                     : std::string()));
        case Stop::cancelled:
            throw PictureWorkCancelled();
        default:
            if (job.ranOut)
                PictureData::endsEarly("JPEG", std::string("decoding stopped: ") + job.message);
            throw PictureDecodeError(std::string("the JPEG picture cannot be decoded: ") +
                                     job.message);
    }
}

struct Destroy {
    Job& job;
    ~Destroy() {
        if (job.created) jpeg_destroy_decompress(&job.info);
    }
};

// The fewest eighths whose size covers `size`.
int eighthsFor(QSize full, QSize size) {
    for (int e = 1; e < 8; ++e) {
        if (std::int64_t(full.width()) * e / 8 >= size.width() &&
            std::int64_t(full.height()) * e / 8 >= size.height())
            return e;
    }
    return 8;
}

}  // namespace

cv::Mat decode(const QByteArray& bytes, QSize size) {
    throwIfPictureWorkCancelled();
    Job job;
    const Destroy destroy{job};
    // The header is read twice: once for the whole size, once scaled.
    if (!start(job, bytes, 8)) fail(job);
    const QSize full(int(job.info.image_width), int(job.info.image_height));
    const int eighths = eighthsFor(full, size);
    if (eighths != 8) {
        jpeg_destroy_decompress(&job.info);
        job = Job{};
        if (!start(job, bytes, eighths)) fail(job);
    }
    const bool grey = job.info.out_color_space == JCS_GRAYSCALE;
    const int rows = int(job.info.output_height);
    const int cols = int(job.info.output_width);
    cv::Mat mat = grey ? cv::Mat(rows, cols, CV_8UC1, cv::Scalar(0))
                       : cv::Mat(rows, cols, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    cv::Mat cmyk;
    if (job.info.out_color_space == JCS_CMYK) cmyk.create(1, mat.cols, CV_8UC4);
    if (!pixels(job, mat.data, mat.step[0], cmyk.empty() ? nullptr : cmyk.data)) fail(job);
    if (job.ranOut && job.starved)
        PictureData::endsEarly("JPEG", "its scans stop before the end of the picture");
    if (mat.cols == size.width() && mat.rows == size.height()) return mat;
    // An eighth that is no whole number of pixels is shrunk to the size asked for.
    cv::Mat shrunk;
    cv::resize(mat, shrunk, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_AREA);
    return shrunk;
}

}  // namespace rj::dithers::JpegPixels
