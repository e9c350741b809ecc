/*
 * Gives DPI-aware answers through functions found by Dpi(), each null where the system lacks it.
 * Where a function is missing, the code falls back to values taken at the system DPI and scaled by
 * dpi over the system DPI.
 */
#include "win32/dpi.h"

#include "core/scale.h"
#include "win32/handles.h"
#include "win32/system_functions.h"

namespace tamsork {

int SystemDpi() {
    const auto getDpiForSystem = Dpi().getDpiForSystem;
    if (getDpiForSystem) return static_cast<int>(getDpiForSystem());
    WindowDC dc(nullptr);  // the screen's
    // With no per-system call, the screen's vertical pixels per inch are used; kLayoutDpi when
    // that can't be read.
    int dpi = dc.Get() ? GetDeviceCaps(dc.Get(), LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : kLayoutDpi;
}

int WindowDpi(HWND window) {
    const auto getDpiForWindow = Dpi().getDpiForWindow;
    if (window && getDpiForWindow) {
        UINT dpi = getDpiForWindow(window);
        if (dpi > 0) return static_cast<int>(dpi);
    }
    return SystemDpi();
}

void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi) {
    const auto adjust = Dpi().adjustWindowRectExForDpi;
    if (adjust && adjust(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi))) return;
    // Measures the frame around an empty rect at the system DPI and adds each edge scaled to dpi:
    // a left edge of -8 at 96 becomes -12 at 144.
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int system = SystemDpi();
    rect.left += MulDivRounded(frame.left, dpi, system);
    rect.top += MulDivRounded(frame.top, dpi, system);
    rect.right += MulDivRounded(frame.right, dpi, system);
    rect.bottom += MulDivRounded(frame.bottom, dpi, system);
}

int SystemMetricForDpi(int index, int dpi) {
    const auto metric = Dpi().getSystemMetricsForDpi;
    if (metric) return metric(index, static_cast<UINT>(dpi));
    return MulDivRounded(GetSystemMetrics(index), dpi, SystemDpi());
}

bool MessageFontForDpi(LOGFONTW& font, int dpi) {
    const auto parameters = Dpi().systemParametersInfoForDpi;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (parameters &&
        parameters(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi))) {
        font = metrics.lfMessageFont;
        return true;
    }
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
    font = metrics.lfMessageFont;
    // The height is scaled as the frame is, so -12 at 96 gives -18 at 144; the other fields stay
    // as the system gave them.
    font.lfHeight = MulDivRounded(font.lfHeight, dpi, SystemDpi());
    return true;
}

}  // namespace tamsork
