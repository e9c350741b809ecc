#include "core/scale.h"

#include <climits>
#include <cstdint>

namespace tamsork {

int MulDivRounded(int a, int b, int c) {
    if (c == 0) return -1;
    std::int64_t product = static_cast<std::int64_t>(a) * b;
    std::int64_t divisor = c;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    // Integer division truncates towards zero: half the divisor, with the
    // sign of the product, moves that to rounding halves away from zero.
    std::int64_t half = divisor / 2;
    std::int64_t result = (product >= 0 ? product + half : product - half) / divisor;
    if (result > INT_MAX || result < INT_MIN) return -1;
    return static_cast<int>(result);
}

int FontHeightForDpi(int height, int dpi) { return MulDivRounded(height, dpi, kLayoutDpi); }

int ScaleToTextHeight(int value, int textHeight) { return MulDivRounded(value, textHeight, kLayoutTextHeight); }

LayoutRect ScaleToTextHeight(const LayoutRect& r, int textHeight) {
    int left = ScaleToTextHeight(r.left, textHeight);
    int top = ScaleToTextHeight(r.top, textHeight);
    return LayoutRect{left, top, ScaleToTextHeight(r.left + r.width, textHeight) - left,
                      ScaleToTextHeight(r.top + r.height, textHeight) - top};
}

}  // namespace tamsork
