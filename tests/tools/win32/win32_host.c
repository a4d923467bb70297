/* A stand-in for the Screen Saver Settings' preview host: a window in a process of its own
 * whose handle is given to "kaleidra.scr /p <hwnd>". It reports what the screensaver made
 * inside it, then destroys the window the way the control panel does when the preview ends.
 *
 *   win32_host WIDTH HEIGHT [HOLD_MS]   report the first child window, destroy after HOLD_MS
 *   win32_host --gone                   print a handle, destroy the window at once, exit
 *   win32_host --find TITLE             describe the top-level window titled TITLE (of any
 *                                       process) and its controls, in screen coordinates
 *
 * Output, one fact per line on stdout:
 *   hwnd N                      the host window's handle in decimal
 *   client W H                  the host's client size
 *   child W H STYLE OWNER       the first child found: client size, "child" when it is a
 *                               visible WS_CHILD of this window, "foreign" when another
 *                               process made it
 *   children N                  how many child windows exist just before the host is destroyed
 *   destroyed                   the window is gone
 *   no-child                    none appeared within 30 s (exit status 2)
 *   window X Y W H              (--find) the client area of the window found
 *   control CLASS X Y W H TEXT  (--find) each child control; TEXT in UTF-8
 *   not-found                   (--find) no such window (exit status 3)
 */
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static LRESULT CALLBACK host_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd, msg, wp, lp);
}

static void pump(DWORD milliseconds) {
  DWORD start = GetTickCount();
  do {
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_ALLINPUT);
  } while (GetTickCount() - start < milliseconds);
}

static BOOL CALLBACK first_child(HWND child, LPARAM out) {
  *(HWND*)out = child;
  return FALSE;
}

static BOOL CALLBACK count_child(HWND child, LPARAM out) {
  (void)child;
  ++*(int*)out;
  return TRUE;
}

static BOOL CALLBACK describe_control(HWND control, LPARAM unused) {
  (void)unused;
  wchar_t class_name[64] = {0};
  wchar_t text[256] = {0};
  char class_utf8[128] = {0};
  char text_utf8[768] = {0};
  RECT box;
  GetClassNameW(control, class_name, 64);
  GetWindowTextW(control, text, 256);
  GetWindowRect(control, &box);
  WideCharToMultiByte(CP_UTF8, 0, class_name, -1, class_utf8, sizeof class_utf8, NULL, NULL);
  WideCharToMultiByte(CP_UTF8, 0, text, -1, text_utf8, sizeof text_utf8, NULL, NULL);
  for (char* c = text_utf8; *c; ++c) {
    if (*c == '\r' || *c == '\n') *c = '|';
  }
  printf("control %s %ld %ld %ld %ld %s\n", class_utf8, box.left, box.top, box.right - box.left, box.bottom - box.top,
         text_utf8);
  return TRUE;
}

static int find_window(const char* title) {
  wchar_t wide[256];
  MultiByteToWideChar(CP_UTF8, 0, title, -1, wide, 256);
  HWND window = FindWindowW(NULL, wide);
  if (window == NULL) {
    printf("not-found\n");
    return 3;
  }
  RECT client;
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  printf("window %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
  EnumChildWindows(window, describe_control, 0);
  return 0;
}

int main(int argc, char** argv) {
  /* Lines end in "\n" alone, as the shell that reads them expects. */
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc > 2 && strcmp(argv[1], "--find") == 0) return find_window(argv[2]);
  int gone = argc > 1 && strcmp(argv[1], "--gone") == 0;
  int width = gone ? 100 : (argc > 1 ? atoi(argv[1]) : 320);
  int height = gone ? 100 : (argc > 2 ? atoi(argv[2]) : 240);
  DWORD hold = argc > 3 ? (DWORD)atoi(argv[3]) : 1500;

  WNDCLASSEXW wc;
  memset(&wc, 0, sizeof wc);
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = host_proc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = L"KaleidraTestHost";
  RegisterClassExW(&wc);
  /* A popup has no frame and no minimum size, so its client area is exactly what was asked. */
  HWND host = CreateWindowExW(0, wc.lpszClassName, L"Preview host", WS_POPUP | WS_VISIBLE, 40, 40, width,
                              height, NULL, NULL, wc.hInstance, NULL);
  if (host == NULL) {
    printf("create-failed %lu\n", GetLastError());
    return 1;
  }
  printf("hwnd %llu\n", (unsigned long long)(ULONG_PTR)host);
  RECT client;
  GetClientRect(host, &client);
  printf("client %ld %ld\n", client.right - client.left, client.bottom - client.top);
  fflush(stdout);

  if (gone) {
    DestroyWindow(host);
    printf("destroyed\n");
    return 0;
  }

  HWND child = NULL;
  DWORD start = GetTickCount();
  while (child == NULL) {
    if (GetTickCount() - start > 30000) {
      printf("no-child\n");
      return 2;
    }
    pump(50);
    EnumChildWindows(host, first_child, (LPARAM)&child);
  }
  /* Let the screensaver finish opening its display in the child before looking at it. */
  pump(hold);
  RECT child_rect = {0, 0, 0, 0};
  GetClientRect(child, &child_rect);
  LONG style = GetWindowLongW(child, GWL_STYLE);
  DWORD owner = 0;
  GetWindowThreadProcessId(child, &owner);
  int is_child = (style & WS_CHILD) && (style & WS_VISIBLE) && GetParent(child) == host;
  printf("child %ld %ld %s %s\n", child_rect.right - child_rect.left, child_rect.bottom - child_rect.top,
         is_child ? "child" : "not-child", owner != GetCurrentProcessId() ? "foreign" : "own");
  int children = 0;
  EnumChildWindows(host, count_child, (LPARAM)&children);
  printf("children %d\n", children);
  fflush(stdout);

  DestroyWindow(host);
  printf("destroyed\n");
  fflush(stdout);
  pump(200);
  return 0;
}
