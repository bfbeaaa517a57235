// Prints the title of the window that Windows has in the foreground, one line, empty when there
// is none: what a second start of the game asks to change.
#include <windows.h>

#include <cstdio>

int main() {
    wchar_t Title[256] = L"";
    if (const HWND Window = GetForegroundWindow())
        GetWindowTextW(Window, Title, 256);
    char Text[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, Title, -1, Text, sizeof Text, nullptr, nullptr);
    std::printf("%s\n", Text);
    return 0;
}
