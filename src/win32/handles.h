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

// A mutex, event or other kernel object: closed like a file (null, not
// INVALID_HANDLE_VALUE, is what CreateMutexW returns on failure; both count
// as no handle).
using MutexHandle = FileHandle;

// A critical section, made with its owner and deleted with it.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&cs_); }
    ~CriticalSection() { DeleteCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    // For SleepConditionVariableCS, while it is held.
    CRITICAL_SECTION* Get() { return &cs_; }

private:
    CRITICAL_SECTION cs_;
};

// Holds a critical section for a scope: entered when made, left when the
// scope ends, however it ends (an exception included).
class Held {
public:
    explicit Held(CriticalSection& section) : cs_(section.Get()) { EnterCriticalSection(cs_); }
    ~Held() { LeaveCriticalSection(cs_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    CRITICAL_SECTION* cs_;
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
    // Gives the font up to the caller.
    HFONT Release() {
        HFONT h = h_;
        h_ = nullptr;
        return h;
    }

private:
    HFONT h_ = nullptr;
};

// An open registry key.
class KeyHandle {
public:
    KeyHandle() = default;
    explicit KeyHandle(HKEY h) : h_(h) {}
    ~KeyHandle() { Reset(); }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    KeyHandle(KeyHandle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    KeyHandle& operator=(KeyHandle&&) = delete;

    HKEY Get() const { return h_; }
    void Reset() {
        if (h_) RegCloseKey(h_);
        h_ = nullptr;
    }

private:
    HKEY h_ = nullptr;
};

// A search of FindFirstFile, closed with FindClose.
class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    ~FindHandle() {
        if (Valid()) FindClose(h_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE Get() const { return h_; }

private:
    HANDLE h_;
};

// A window's device context (GetDC), released on the way out; window null
// is the screen's.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a device context, the one before it put back on
// the way out.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (old_) SelectObject(dc_, old_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace tamsork
