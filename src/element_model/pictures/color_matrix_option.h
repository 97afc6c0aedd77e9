#pragma once
// A 4 x 5 colour matrix over channel values 0..255: rows give the output red, green, blue and
// alpha, columns weigh the input red, green, blue and alpha, the fifth column is an offset.

#include <array>
#include <vector>

namespace qm::model {

class ColorMatrixOption {
public:
    using Matrix = std::array<double, 20>;

    ColorMatrixOption() : matrix(identityMatrix()) {}
    explicit ColorMatrixOption(const Matrix& m) : matrix(m) {}

    static ColorMatrixOption identity() { return ColorMatrixOption(); }
    static ColorMatrixOption scale(double r, double g, double b);
    static ColorMatrixOption brightness(double v) { return scale(v, v, v); }
    static ColorMatrixOption contrast(double c);
    static ColorMatrixOption saturation(double s);

    // this x other: applied to a colour, other acts first.
    ColorMatrixOption concat(const ColorMatrixOption& other) const;
    bool canIgnore() const { return matrix == identityMatrix(); }

    // Applies the matrix to one colour (channels 0..255), without clamping.
    std::array<double, 4> apply(const std::array<double, 4>& rgba) const;

    bool operator==(const ColorMatrixOption&) const = default;

    Matrix matrix;

private:
    static Matrix identityMatrix() {
        return {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    }
};

// Folds the list from the identity, skipping options that change nothing.
ColorMatrixOption toCombinedOption(const std::vector<ColorMatrixOption>& options);
std::vector<double> toCombinedMatrix(const std::vector<ColorMatrixOption>& options);

}  // namespace qm::model
