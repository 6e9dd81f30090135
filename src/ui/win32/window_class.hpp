// SPDX-License-Identifier: MIT
#pragma once
// clang-format off
#include <windows.h>
// clang-format on

namespace lunt::ui {

// Registers one of the program's window classes.
inline void RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure,
                                UINT style = 0, HICON icon = nullptr) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

// The object a window was created for (its creation parameter, kept in the window's user data
// from its first message on); null once the object has let go of the window.
template <typename Self>
Self* WindowObject(HWND hwnd, UINT message, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<Self*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace lunt::ui
