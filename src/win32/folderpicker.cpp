/*
 * Shows the Windows common item dialog in folder-picking mode and turns the chosen item into a
 * UTF-8 path. PickFolder loads comdlg32.dll, initialises COM for the thread and hands the COM and
 * Shell function tables to Pick. It uninitialises afterwards only when its own initialise call
 * succeeded. Pick creates the dialog, sets its options, title and optional start folder, shows it
 * and reads the result's file-system path. A cancel, a failure or an exception at either level
 * comes back as nullopt.
 */
#include "win32/folderpicker.h"

#include <objbase.h>
#include <shobjidl.h>

#include "win32/files.h"
#include "win32/system_functions.h"
#include "win32/system_library.h"
#include "win32/widetext.h"

namespace tamsork {
namespace {

// CLSID_FileOpenDialog, IID_IFileOpenDialog and IID_IShellItem.
constexpr CLSID kFileOpenDialog = {0xDC1C5A9C, 0xE88A, 0x4DDE, {0xA5, 0xA1, 0x60, 0xF8, 0x2A, 0x20, 0xAE, 0xF7}};
constexpr IID kIFileOpenDialog = {0xD57C7288, 0xD4AD, 0x4768, {0xBE, 0x02, 0x9D, 0x96, 0x95, 0x32, 0xD9, 0x60}};
constexpr IID kIShellItem = {0x43826D1E, 0xE718, 0x42EE, {0xBC, 0x55, 0xA1, 0xE2, 0x61, 0xC3, 0x7B, 0xFE}};

// A COM interface pointer, released when it goes.
template <class T>
class ComPtr {
public:
    // Owns one reference, released by the destructor; copying is deleted so that no reference is
    // released twice.
    ComPtr() = default;
    ~ComPtr() {
        if (p_) p_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    // Out gives the raw slot to a call that fills it and does not release a pointer already held,
    // so each use here is on an empty ComPtr.
    void** Out() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

std::optional<Path> Pick(HWND owner, const std::wstring& title, const Path& start, const ComFunctions& com,
                         const ShellFunctions& shell) {
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(com.createInstance(kFileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, kIFileOpenDialog, dialog.Out())))
        return std::nullopt;
    // Existing options are kept and the folder flags added; FOS_FORCEFILESYSTEM limits the choice
    // to file-system items so that SIGDN_FILESYSPATH below can yield a path.
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
    dialog->SetTitle(title.c_str());
    // The start folder is only a hint: an empty start, a missing function or a name that fails to
    // parse leaves the dialog at its default place.
    if (!start.empty() && shell.createItemFromParsingName) {
        ComPtr<IShellItem> folder;
        if (SUCCEEDED(shell.createItemFromParsingName(WidePath(start).c_str(), nullptr, kIShellItem, folder.Out())))
            dialog->SetFolder(folder.Get());
    }
    if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled too
    ComPtr<IShellItem> result;
    if (FAILED(dialog->GetResult(reinterpret_cast<IShellItem**>(result.Out())))) return std::nullopt;
    PWSTR path = nullptr;
    // A null path counts as failure too; the text is copied before the buffer is freed with the
    // task allocator that owns it.
    if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return std::nullopt;
    std::wstring chosen(path);
    com.taskMemFree(path);
    if (chosen.empty()) return std::nullopt;
    return WideToUtf8(chosen);
}

}  // namespace

std::optional<Path> PickFolder(HWND owner, const std::wstring& title, const Path& start) noexcept {
    try {
        const ComFunctions& com = Com();
        const ShellFunctions& shell = Shell();
        LoadSystemLibrary(L"comdlg32.dll");  // the dialog's own, before COM looks for it
        if (!com.Usable()) return std::nullopt;
        // The result is kept because uninitialize must balance only a successful initialise;
        // S_FALSE (already initialised on this thread) counts as success and is balanced too, a
        // mode change error is not.
        HRESULT init = com.initializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        std::optional<Path> chosen;
        // The inner catch lets uninitialize still run when Pick throws.
        try {
            chosen = Pick(owner, title, start, com, shell);
        } catch (...) {
            chosen.reset();
        }
        if (SUCCEEDED(init)) com.uninitialize();
        return chosen;
    } catch (...) {
        return std::nullopt;  // out of memory
    }
}

}  // namespace tamsork
