#pragma once
// The error-diffusion engine: a weight kernel whose row 0 lies on the pixel's own row, with
// the weighted error shifted right or divided.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "foundation/json.h"

namespace rj::dithers {

class IErrorDiffusion {
public:
    // Bounds on stored kernels: anything larger is no dither kernel and is refused.
    static constexpr int kMaxRows = 16;
    static constexpr int kMaxColumns = 32;
    static constexpr int kMaxWeight = 65535;
    static constexpr int kMaxShift = 30;
    static constexpr int kMaxDivisor = 1 << 24;

    // Builds the configuration from a kernel; the starting offset is the index of the first
    // non-zero weight of row 0, minus 1 (so -1 for a row 0 that starts in column 0).
    // DitherError "matrix must not be empty".
    static IErrorDiffusion fromDitherConfig(std::vector<std::vector<int>> matrix, int divisor,
                                            bool userShifting);
    // Every key required; the values are checked, not recomputed.
    static IErrorDiffusion fromJson(const qm::Json& j);
    qm::Json toJson() const;

    // Dithers a copy: one byte a pixel, row after row; returns only 0 and 255.
    QByteArray diffuseImage(const QByteArray& bytes, int width, int height, int threshold) const;
    QCoro::Task<QByteArray> diffuseImageAsync(QByteArray bytes, int width, int height,
                                              int threshold) const;
    // In place over rows of `stride` bytes.
    void diffuseInPlace(std::uint8_t* data, int width, int height, std::size_t stride,
                        int threshold) const;

    const std::vector<std::vector<int>>& matrix() const { return matrix_; }
    int divisor() const { return divisor_; }
    int matrixHeight() const { return matrixHeight_; }
    int matrixWidth() const { return matrixWidth_; }
    int startingOffset() const { return startingOffset_; }
    bool userShifting() const { return userShifting_; }

    bool operator==(const IErrorDiffusion&) const = default;

    // DitherError when the values could make an engine leave the image, divide by zero or
    // change pixels already decided.
    static void checkKernel(const std::vector<std::vector<int>>& matrix, int matrixHeight,
                            int matrixWidth, int startingOffset, int divisor, bool shifting);
    // Reads "matrix" with the size bounds above.
    static std::vector<std::vector<int>> readMatrix(const qm::Json& j);

private:
    void validate() const {
        checkKernel(matrix_, matrixHeight_, matrixWidth_, startingOffset_, divisor_, userShifting_);
    }

    std::vector<std::vector<int>> matrix_;
    int divisor_ = 1;
    int matrixHeight_ = 0;
    int matrixWidth_ = 0;
    int startingOffset_ = 0;
    bool userShifting_ = false;
};

}  // namespace rj::dithers
