// The screen resolution a window is shown at, on every Windows from 7 on.
//
// The program declares itself aware of each monitor's DPI. Where Windows
// knows a DPI per window (10, version 1607 and later) these use it; on
// older Windows the system's DPI is the one DPI there is, and metrics for
// another DPI (a WM_DPICHANGED of Windows 8.1) are the system's scaled by
// the ratio. Functions newer than Windows 7 are looked up in the user32
// that is loaded already; no library is loaded.
#pragma once

#include <windows.h>

namespace tamsork {

// Sent to a per-monitor aware window before WM_DPICHANGED: wParam the new
// DPI, lParam a SIZE to fill with the window's size at that DPI.
constexpr UINT kWmGetDpiScaledSize = 0x02E4;

// The system's DPI: of the primary screen, as the program sees it.
int SystemDpi();
// The DPI of the monitor that window is on; the system's for none.
int WindowDpi(HWND window);
// AdjustWindowRectEx (no menu) for a window shown at dpi.
void AdjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, int dpi);
// GetSystemMetrics for dpi.
int SystemMetricForDpi(int index, int dpi);
// The font of message boxes at dpi; false when Windows can't tell it.
bool MessageFontForDpi(LOGFONTW& font, int dpi);

}  // namespace tamsork
