#pragma once
// The contract every dither and binarisation algorithm fulfils, and the two entry points that
// take a picture (encoded bytes or a matrix) to a result sized for the paper.
//
// Algorithms are mutable through setParams but keep no per-run state: the asynchronous entry
// points take a copy of the algorithm when a run starts and do the work on a worker, so a
// parameter change during a run only affects later runs, and runs may overlap.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QSizeF>
#include <QString>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "foundation/json.h"
#include "ribbonjet/dithers/dither_params.h"
#include "ribbonjet/dithers/image_after_dither.h"

namespace rj::dithers {

class DitherAlg {
public:
    virtual ~DitherAlg() = default;

    virtual QString title() const = 0;
    // The exact class name; names the algorithm kind in the stored setting.
    virtual QString key() const = 0;
    virtual std::unique_ptr<DitherAlg> clone() const = 0;

    // Takes over currentValue of every descriptor whose key the algorithm knows.
    virtual void setParams(const std::vector<DitherParams>& params) = 0;
    virtual std::vector<DitherParams> getAlgParams() const = 0;
    // The "config" object of the stored setting.
    virtual qm::Json toJson() const = 0;

    // The algorithm proper, on a matrix already sized in printer dots. Pure; any thread.
    virtual ImageAfterDither filter(const cv::Mat& oriMat) const = 0;
    // As filter, for a caller that hands the matrix over and shares its pixels with no other
    // matrix: an algorithm that can works in those pixels instead of on a copy.
    virtual ImageAfterDither filterInPlace(cv::Mat&& mat) const { return filter(mat); }

    // Synchronous entry points (the asynchronous ones run these on a worker). The picture
    // from bytes is decoded to grey, or as stored for an algorithm that keeps colour.
    ImageAfterDither ditherImageBytes(const QByteArray& bytes, QSizeF sizeMm,
                                      double dotsPerMM) const;
    virtual ImageAfterDither ditherImageMat(const cv::Mat& mat, QSizeF sizeMm,
                                            double dotsPerMM = 12) const;
    virtual bool keepsColour() const { return false; }
    // The bytes entry decodes the picture as stored (colour, alpha) rather than to grey.
    virtual bool decodesColour() const { return keepsColour(); }
    // The algorithm works on the picture at its own size and brings its result to the paper
    // in ditherImageMat: the bytes entry hands it the decoded picture unresized.
    virtual bool resizesItsOwnResult() const { return false; }

    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat oriMat) const;
    QCoro::Task<ImageAfterDither> getImageDitherResult(QByteArray bytes, QSizeF sizeMm,
                                                       double dotsPerMM) const;
    QCoro::Task<ImageAfterDither> getImageDitherResultFromMat(cv::Mat mat, QSizeF sizeMm,
                                                              double dotsPerMM = 12) const;

protected:
    DitherAlg() = default;
    DitherAlg(const DitherAlg&) = default;
    DitherAlg& operator=(const DitherAlg&) = default;

    // The name in the timing log line.
    virtual QString logTitle() const { return title(); }
    // Prepares the input and filters it, logging the time both took together. A prepared
    // matrix of its own (kOwn) is filtered in place.
    template <bool kOwn = false, class Prepare>
    ImageAfterDither timedFilter(Prepare&& prepare) const {
        QElapsedTimer timer;
        timer.start();
        ImageAfterDither result;
        if constexpr (kOwn) {
            result = filterInPlace(prepare());
        } else {
            result = filter(prepare());
        }
        logElapsed(timer.nsecsElapsed() / 1000);
        return result;
    }
    void logElapsed(qint64 elapsedMicros) const;
    // Runs the whole work of an entry point that does not go through filter alone, logging
    // the time it took.
    template <class Work>
    ImageAfterDither timedRun(Work&& work) const {
        QElapsedTimer timer;
        timer.start();
        ImageAfterDither result = work();
        logElapsed(timer.nsecsElapsed() / 1000);
        return result;
    }
};

// Gives a concrete class its clone and its key (the class's kKey).
template <class Derived, class Base = DitherAlg>
class DitherAlgImpl : public Base {
public:
    using Base::Base;
    QString key() const override { return QString::fromLatin1(Derived::kKey); }
    std::unique_ptr<DitherAlg> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

// Holds the encoded bytes of one picture and decodes them at most once, at the size the
// picture is decoded at for print.
class DitherAlgUtil {
public:
    explicit DitherAlgUtil(QByteArray oriImageBytes) : oriImageBytes_(std::move(oriImageBytes)) {}
    virtual ~DitherAlgUtil() = default;

    const QByteArray& oriImageBytes() const { return oriImageBytes_; }
    const cv::Mat& epCvMat();
    cv::Mat resizeImage(QSizeF sizeMm, double dotsPerMM);

protected:
    virtual cv::Mat decode() const;

private:
    QByteArray oriImageBytes_;
    cv::Mat decoded_;
    bool isDecoded_ = false;
};

// Decodes unchanged: colour, alpha and bit depth stay as stored.
class ColorfulDitherUtil : public DitherAlgUtil {
public:
    using DitherAlgUtil::DitherAlgUtil;

protected:
    cv::Mat decode() const override;
};

}  // namespace rj::dithers
