#include <gtest/gtest.h>

#include <climits>

#include "core/scale.h"

using namespace tamsork;

TEST(MulDivRounded, RoundsHalvesAwayFromZeroWhateverTheSigns) {
    const struct { int a, b, c, result; } cases[] = {
        {437, 12, 12, 437},
        {437, 13, 12, 473},      // 473.42
        {461, 13, 12, 499},      // 499.42
        {437, 18, 12, 656},      // 655.5: up
        {1, 1, 2, 1},            // 0.5
        {-1, 1, 2, -1},          // -0.5: away from zero, not up
        {1, -1, 2, -1},
        {3, 1, -2, -2},          // -1.5
        {-3, 1, -2, 2},
        {5, 1, 3, 2},            // 1.67
        {-5, 1, 3, -2},
        {4, 1, 3, 1},            // 1.33
        {-12, 144, 96, -18},
        {-12, 120, 96, -15},
        {-12, 168, 96, -21},
        {0, 7, 3, 0},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // no overflow in between
        {INT_MIN, 1, 1, INT_MIN},
        {INT_MAX, 2, 1, -1},     // does not fit
        {INT_MIN, -1, 1, -1},
        {5, 5, 0, -1},           // no divisor
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDivRounded(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
}

TEST(FontHeightForDpi, ScalesByTheDpiOver96) {
    const struct { int height, dpi, result; } cases[] = {
        {-12, 96, -12}, {-12, 120, -15}, {-12, 144, -18}, {-12, 192, -24}, {-12, 72, -9}, {-12, 100, -13},
        {-12, 108, -14},  // -13.5: away from zero
        {16, 144, 24},
    };
    for (const auto& c : cases) EXPECT_EQ(FontHeightForDpi(c.height, c.dpi), c.result) << c.height << " at " << c.dpi;
}

// The window's controls as laid out for a 12-pixel text height, and what
// they become for the text heights of a 13-pixel font (Wine's stand-in for
// the window font at 96 DPI), of 18 pixels (144 DPI) and of 15 pixels.
TEST(ScaleToTextHeight, ScalesTheEdgesSoThatControlsThatTouchStillTouch) {
    const LayoutRect panel{0, 396, 437, 65}, label{4, 4, 33, 12}, update{4, 40, 173, 21}, progress{4, 20, 429, 17},
        exit{352, 40, 81, 21}, memo{0, 0, 437, 393};
    const struct {
        int textHeight;
        LayoutRect panel, label, update, progress, exit, memo;
    } cases[] = {
        {12, panel, label, update, progress, exit, memo},
        {13, {0, 429, 473, 70}, {4, 4, 36, 13}, {4, 43, 188, 23}, {4, 22, 465, 18}, {381, 43, 88, 23}, {0, 0, 473, 426}},
        {18, {0, 594, 656, 98}, {6, 6, 50, 18}, {6, 60, 260, 32}, {6, 30, 644, 26}, {528, 60, 122, 32}, {0, 0, 656, 590}},
        {15, {0, 495, 546, 81}, {5, 5, 41, 15}, {5, 50, 216, 26}, {5, 25, 536, 21}, {440, 50, 101, 26}, {0, 0, 546, 491}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textHeight);
        EXPECT_EQ(ScaleToTextHeight(panel, c.textHeight), c.panel);
        EXPECT_EQ(ScaleToTextHeight(label, c.textHeight), c.label);
        EXPECT_EQ(ScaleToTextHeight(update, c.textHeight), c.update);
        EXPECT_EQ(ScaleToTextHeight(progress, c.textHeight), c.progress);
        EXPECT_EQ(ScaleToTextHeight(exit, c.textHeight), c.exit);
        EXPECT_EQ(ScaleToTextHeight(memo, c.textHeight), c.memo);
        // The window's client area is the layout's 437 x 461 scaled: the
        // panel reaches its bottom and right edges exactly.
        EXPECT_EQ(c.panel.top + c.panel.height, ScaleToTextHeight(461, c.textHeight));
        EXPECT_EQ(c.panel.left + c.panel.width, ScaleToTextHeight(437, c.textHeight));
        // Exit's right edge lines up with the progress bar's.
        EXPECT_EQ(c.exit.left + c.exit.width, c.progress.left + c.progress.width);
    }
}
