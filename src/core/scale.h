// The arithmetic of the window's layout on screens of any resolution.
//
// The layout is given in pixels at 96 dots per inch for a window font whose
// text height is 12 pixels. On another screen the font's height is scaled by
// the screen's DPI / 96 first; then every position and size is scaled by the
// ratio of that font's real text height to 12. Both steps round as
// MulDivRounded does.
#pragma once

namespace tamsork {

constexpr int kLayoutDpi = 96;
constexpr int kLayoutTextHeight = 12;

// a * b / c rounded to the nearest integer, halves away from zero, computed
// without overflow in between (as Windows' MulDiv). -1 when c is 0 or the
// result does not fit in an int.
int MulDivRounded(int a, int b, int c);

// A font height of the layout (negative: character height, positive: cell
// height) for a screen of dpi dots per inch.
int FontHeightForDpi(int height, int dpi);

// A position or size of the layout for a font of textHeight pixels.
int ScaleToTextHeight(int value, int textHeight);

// A control's place in its parent.
struct LayoutRect {
    int left, top, width, height;
    bool operator==(const LayoutRect&) const = default;
};

// The place for a font of textHeight pixels: the four edges are scaled, and
// width and height are what lies between them, so that controls that touch
// or line up in the layout still do.
LayoutRect ScaleToTextHeight(const LayoutRect& r, int textHeight);

}  // namespace tamsork
