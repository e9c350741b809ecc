// The application object: the program's own top-level window, the message
// loop and the creation of the main form.
//
// Like the application of a VCL program, it has a window of its own that the
// user never sees (zero size, at the centre of the screen). That window
// carries the application title and owns the taskbar button, the main form
// and every message box, so the box of an error at start-up, before any form
// exists, has the same owner and caption as a later one.
#pragma once

#include <windows.h>

#include <new>
#include <string>

#include "win32/handles.h"
#include "win32/window_base.h"

namespace tamsork {

class TApplication final : public WindowBase {
public:
    // Registers the application's window class and creates its window, not
    // shown yet. Throws Exception when Windows refuses either.
    explicit TApplication(HINSTANCE instance);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    HINSTANCE Instance() const { return instance_; }
    HWND Handle() const { return window_.Get(); }

    // The application title: the text of the application's window, so of
    // the taskbar button and the caption of every message box.
    const std::wstring& Title() const { return title_; }
    void SetTitle(const std::wstring& title);

    // Creates a form owned by the application into reference, which points
    // at the new object from before its constructor runs and is null again
    // when the constructor throws (the exception then passes on). The first
    // form created becomes the main form. Form needs Form(TApplication&) and
    // HWND Handle().
    template <class Form>
    void CreateForm(Form*& reference);

    HWND MainForm() const { return mainForm_; }

    // Shows the main form and processes messages until Terminate. Keyboard
    // input goes through the dialog keyboard interface (Tab, Shift+Tab,
    // accelerators of labels). Returns at once when there is no main form.
    void Run();

    // Ends the message loop: posts the quit message.
    void Terminate();

private:
    // The application window's messages (win32/window_base.h).
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    HINSTANCE instance_;
    std::wstring title_;
    WindowHandle window_;
    HWND mainForm_ = nullptr;
};

// A window procedure that lets no exception out: one can't unwind through
// user32 (the 32-bit build would end the program). A procedure without
// noexcept does not convert to it, so this is checked when compiling.
using WindowProcedure = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM) noexcept;

// Registers a window class of this program unless it is registered already
// (a second form or a test builds the window again). The class has the
// arrow cursor; icon, background brush and extra window bytes as given.
// Throws Exception when Windows refuses.
void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WindowProcedure procedure, HICON icon = nullptr,
                         HBRUSH background = nullptr, int windowExtra = 0);

// The one application object while it exists, null otherwise.
extern TApplication* Application;

template <class Form>
void TApplication::CreateForm(Form*& reference) {
    void* storage = ::operator new(sizeof(Form));
    reference = static_cast<Form*>(storage);
    try {
        new (storage) Form(*this);
    } catch (...) {
        reference = nullptr;
        ::operator delete(storage);
        throw;
    }
    if (!mainForm_) mainForm_ = reference->Handle();
}

}  // namespace tamsork
