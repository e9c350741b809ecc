// Identifiers of the executable's resources and of the main window's
// controls, named by their role. Shared by the program, its resource script
// and the tests that find the controls from outside.
//
// No control is IDOK (1) or IDCANCEL (2): Enter presses the focused button
// (the window names it as its default), and Escape, which the dialog
// keyboard interface turns into IDCANCEL, presses nothing.
#pragma once

// Resources
#define IDR_MANIFEST 1         // application manifest (type 24)
#define IDV_VERSION 1          // version resource
// The main icon is the icon group named "MAINICON".

// Controls of the main window (TForm1)
#define IDC_BOTTOM_PANEL 101   // Panel1: holds the status line, progress bar and buttons
#define IDC_STATUS 102         // Label1: the status line
#define IDC_UPDATE 103         // Button1: "アップデート"
#define IDC_PROGRESS 104       // ProgressBar1: progress of the update run
#define IDC_EXIT 105           // Button2: "終了"
#define IDC_README 106         // Memo1: the readme
#define IDC_BROWSE 107         // Button3: "参照...", shown when the game isn't found
