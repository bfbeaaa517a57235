// Ends the Windows session for one program as strictly as Windows may: WM_QUERYENDSESSION to
// every top-level window of the process that owns the window titled TITLE, then WM_ENDSESSION to
// that window, and the process is terminated the moment that message returns. A program that
// saves anywhere later (when its windows are destroyed, at exit) loses the save.
//   end_session_now log-off|shutdown TITLE
// Exit code 0 when the program answered and was ended, 1 when it refused or did not answer in
// time, 2 on wrong use or when no such window is there.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TWindows {
    DWORD Process = 0;
    std::vector<HWND> List;
};

BOOL CALLBACK Collect(HWND AWindow, LPARAM AData) {
    auto *Windows = reinterpret_cast<TWindows *>(AData);
    DWORD Process = 0;
    GetWindowThreadProcessId(AWindow, &Process);
    if (Process == Windows->Process)
        Windows->List.push_back(AWindow);
    return TRUE;
}

std::wstring Wide(const char *AText) {
    const int N = MultiByteToWideChar(CP_UTF8, 0, AText, -1, nullptr, 0);
    std::wstring Out(size_t(N > 0 ? N : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, AText, -1, Out.data(), N);
    Out.resize(Out.size() - 1);
    return Out;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "log-off") != 0 && std::strcmp(argv[1], "shutdown") != 0)) {
        std::fprintf(stderr, "usage: end_session_now log-off|shutdown TITLE\n");
        return 2;
    }
    const LPARAM How = std::strcmp(argv[1], "log-off") == 0 ? LPARAM(ENDSESSION_LOGOFF) : 0;
    const HWND Main = FindWindowW(nullptr, Wide(argv[2]).c_str());
    if (Main == nullptr) {
        std::fprintf(stderr, "end_session_now: no window \"%s\"\n", argv[2]);
        return 2;
    }
    TWindows Windows;
    GetWindowThreadProcessId(Main, &Windows.Process);
    const HANDLE Process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, Windows.Process);
    if (Process == nullptr) {
        std::fprintf(stderr, "end_session_now: cannot open process %lu\n", Windows.Process);
        return 2;
    }
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&Windows));
    // Windows gives each program a few seconds to answer before it asks the user.
    const UINT WaitMs = 5000;
    for (HWND Window : Windows.List) {
        DWORD_PTR Answer = 0;
        if (!SendMessageTimeoutW(Window, WM_QUERYENDSESSION, 0, How, SMTO_NORMAL, WaitMs,
                                 &Answer)) {
            std::fprintf(stderr, "end_session_now: no answer to WM_QUERYENDSESSION\n");
            return 1;
        }
        if (Answer == 0) {
            std::fprintf(stderr, "end_session_now: the program refused the end of the session\n");
            return 1;
        }
    }
    DWORD_PTR Ignored = 0;
    const bool Answered =
        SendMessageTimeoutW(Main, WM_ENDSESSION, TRUE, How, SMTO_NORMAL, WaitMs, &Ignored) != 0;
    TerminateProcess(Process, 0);
    WaitForSingleObject(Process, WaitMs);
    CloseHandle(Process);
    if (!Answered) {
        std::fprintf(stderr, "end_session_now: no answer to WM_ENDSESSION\n");
        return 1;
    }
    return 0;
}
