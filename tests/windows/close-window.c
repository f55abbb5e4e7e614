/* Closes a top-level window by its title as a person closing it does: WM_CLOSE to that window
   alone (taskkill sends it to every top-level window of a process, the framework's hidden message
   window among them, which stops the app before it can save its settings).
   usage: close-window TITLE; exits 1 when no window has the title. */
#include <windows.h>

int wmain (int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;

    HWND window = FindWindowW (NULL, argv[1]);
    return window != NULL && PostMessageW (window, WM_CLOSE, 0, 0) ? 0 : 1;
}
