// Owners of Windows handles: closed exactly once, never copied.
#pragma once

#include <windows.h>

namespace tamsork {

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() { Reset(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& o) noexcept : h_(o.h_) { o.h_ = INVALID_HANDLE_VALUE; }
    FileHandle& operator=(FileHandle&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = o.h_;
            o.h_ = INVALID_HANDLE_VALUE;
        }
        return *this;
    }

    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE Get() const { return h_; }
    void Reset() {
        if (Valid()) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// A window we created and destroy when we are done with it.
class WindowHandle {
public:
    WindowHandle() = default;
    explicit WindowHandle(HWND h) : h_(h) {}
    ~WindowHandle() { Reset(); }
    WindowHandle(const WindowHandle&) = delete;
    WindowHandle& operator=(const WindowHandle&) = delete;

    HWND Get() const { return h_; }
    // Forgets the window without destroying it (it is being destroyed).
    void Release() { h_ = nullptr; }
    void Reset(HWND h = nullptr) {
        if (h_ && IsWindow(h_)) DestroyWindow(h_);
        h_ = h;
    }

private:
    HWND h_ = nullptr;
};

// A font we created; the windows that use it must be gone before it is.
class FontHandle {
public:
    FontHandle() = default;
    explicit FontHandle(HFONT h) : h_(h) {}
    ~FontHandle() { Reset(); }
    FontHandle(const FontHandle&) = delete;
    FontHandle& operator=(const FontHandle&) = delete;

    HFONT Get() const { return h_; }
    void Reset(HFONT h = nullptr) {
        if (h_) DeleteObject(h_);
        h_ = h;
    }

private:
    HFONT h_ = nullptr;
};

}  // namespace tamsork
