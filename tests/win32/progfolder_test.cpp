// The program folder of a real executable, found from its own module path.
#include <gtest/gtest.h>
#include <windows.h>

#include "win32/codepage.h"
#include "win32/files.h"
#include "win32/handles.h"
#include "core/progfolder.h"
#include "scratch.h"

using namespace tamsork;
using tamsork::test::Hex;
using tamsork::test::ScratchFolder;

namespace {

// Runs exe and returns what it printed.
std::string RunAndCapture(const std::string& exe) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    FileHandle reader(readEnd), writer(writeEnd);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::string commandLine = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "CreateProcessA failed: " << GetLastError();
        return std::string();
    }
    FileHandle process(pi.hProcess), thread(pi.hThread);
    writer.Reset();  // the child holds the only write end now
    std::string out;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(reader.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
    WaitForSingleObject(pi.hProcess, 30000);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

TEST(ProgramFolder, OfAnExecutableWhoseNameStartsWithSo) {
    std::string probe = ProgramFolderOf(ModulePath(), SystemCodePage()) + "progfolder_probe.exe";
    ASSERT_NE(GetFileAttributesA(probe.c_str()), INVALID_FILE_ATTRIBUTES) << probe;

    // A folder named 表能, an executable named ソフト.exe: each ends in byte 5C.
    ScratchFolder dir("tamsork_\x95\x5C\x94\x5C");
    const std::string names[] = {"\x83\x5C\x83\x74\x83\x67.exe", "\x83\x5C"};
    for (const std::string& name : names) {
        std::string exe = dir.AddFile(name, "");
        ASSERT_TRUE(CopyFileA(probe.c_str(), exe.c_str(), FALSE)) << GetLastError();
        EXPECT_EQ(RunAndCapture(exe), Hex(dir.Path())) << Hex(exe);
    }
}
