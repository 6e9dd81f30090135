// SPDX-License-Identifier: MIT
#include "FreeButton.hpp"
// clang-format off
#include <windowsx.h>
#include <commctrl.h>
// clang-format on

#include "dpi_scale.hpp"
#include "gdi_text.hpp"
#include "window_class.hpp"
#include "windows_text.hpp"

namespace lunt::ui {

// Implements a button as its own child window: messages come in through WindowProc, which finds
// the object and hands them to Handle. The class must be registered before the first button is
// constructed. Setters change the stored look and ask for a repaint, and Paint composes the
// picture from that look and the press state. A press captures the mouse, and the release or the
// loss of capture ends it in Release, which runs the click handler. CS_DBLCLKS is what makes
// Windows send double-click messages.
void TFreeButton::RegisterClass(HINSTANCE instance) {
  RegisterWindowClass(instance, kClassName, WindowProc, CS_DBLCLKS);
}

TFreeButton::TFreeButton(HWND parent, HWND tooltip) {
  look_.back_color = ResolveSysColor(clBtnFace);
  look_.font_color = ResolveSysColor(clWhite);
  // Without WS_VISIBLE the window stays hidden until SetVisible, and the size is a placeholder
  // until SetBounds. The last argument hands this object to WM_NCCREATE.
  hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 83, 31, parent,
                          nullptr, GetModuleHandleW(nullptr), this);
  if (tooltip != nullptr && hwnd_ != nullptr) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    // The tooltip asks for its text when it needs it, through a WM_NOTIFY sent to the button
    // itself, so SetHint has nothing to tell the tooltip.
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

TFreeButton::~TFreeButton() {
  if (hwnd_ != nullptr) {
    // DestroyWindow sends messages before it returns, so the pointer to the dying object is
    // cleared first.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void TFreeButton::SetBounds(const form::Box& box) {
  box_ = box;
  PlaceScaled(hwnd_, box_);
}

// Starts from the box as it was given, not from an already scaled size, so repeated changes of
// scale do not add up rounding errors.
void TFreeButton::Rescale() {
  PlaceScaled(hwnd_, box_);
}

void TFreeButton::Invalidate() {
  InvalidateRect(hwnd_, nullptr, FALSE);
}

// Paints before returning, so the pressed look is on screen even if the code that follows keeps
// the thread busy.
void TFreeButton::RepaintNow() {
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void TFreeButton::SetDrawColor(TColor c) {
  look_.draw_color = ResolveSysColor(c);
  Invalidate();
}
void TFreeButton::SetBackColor(TColor c) {
  look_.back_color = ResolveSysColor(c);
  Invalidate();
}
void TFreeButton::SetCaption(const std::string& text) {
  caption_ = text;
  Invalidate();
}
void TFreeButton::SetFont(const form::FontChoice& font, TColor colour) {
  font_ = font;
  look_.font_color = colour;
  Invalidate();
}
void TFreeButton::SetLightSize(std::int32_t size) {
  look_.light_size = size;
  Invalidate();
}
void TFreeButton::SetDrawDropShadow(bool on) {
  look_.draw_drop_shadow = on;
  Invalidate();
}
void TFreeButton::SetHint(const std::string& hint) {
  hint_wide_ = Wide(hint);
}
void TFreeButton::SetEnabled(bool on) {
  EnableWindow(hwnd_, on ? TRUE : FALSE);
}
void TFreeButton::SetVisible(bool on) {
  ShowWindow(hwnd_, on ? SW_SHOWNA : SW_HIDE);
}

void TFreeButton::Paint() {
  PaintWindow(hwnd_, box_.width, box_.height, [this](int width, int height, LookTexts& texts) {
    if (width < 5 || height < 5) return PixelImage(width, height);  // no face fits
    return ComposeButton(look_, texts.Text(font_, caption_), width, height, press_.State() == 2,
                         press_.LightOn());
  });
}

void TFreeButton::Release(bool over_button) {
  // The press ends before ReleaseCapture, which sends WM_CAPTURECHANGED during the call; that
  // handler acts just while a press is on, so the order keeps one release from being handled
  // twice.
  const bool click = press_.EndPress(over_button);
  ReleaseCapture();
  // The button stays down while its click plays the signal.
  if (click && onClick) onClick(this);
  // The object must outlive its click handler, as its members are used here. The window need not:
  // WM_NCDESTROY sets hwnd_ to null, which the next check catches.
  press_.ShowUp(look_.draw_light);
  if (hwnd_ != nullptr) RepaintNow();
}

LRESULT CALLBACK TFreeButton::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* button = WindowObject<TFreeButton>(hwnd, message, lparam);
  if (button == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCCREATE) button->hwnd_ = hwnd;  // before CreateWindowEx returns it
  // Keeps the destructor from destroying the window again when its parent has already taken it
  // down.
  if (message == WM_NCDESTROY) button->hwnd_ = nullptr;
  return button->Handle(message, wparam, lparam);
}

LRESULT TFreeButton::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_LBUTTONDOWN:
      // With the capture held, the release arrives here even when the pointer has left the button.
      SetCapture(hwnd_);
      press_.Press();
      press_.ShowDown();
      RepaintNow();
      return 0;
    case WM_LBUTTONDBLCLK:
      // The second press of a double click on this button: no pressed look and no click on
      // its release.
      SetCapture(hwnd_);
      press_.SecondPress();
      if (onDblClick) onDblClick(this);
      return 0;
    case WM_LBUTTONUP:
      if (press_.Pressed()) {
        RECT client;
        GetClientRect(hwnd_, &client);
        // Captured positions can be negative, left of or above the button. These macros keep the
        // sign, where LOWORD would turn -5 into 65531.
        const POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        Release(PtInRect(&client, at) != FALSE);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // The system took the mouse away during a press: a release outside the button.
      if (press_.Pressed()) Release(false);
      return 0;
    case WM_NOTIFY: {
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(lparam);
      if (info->hdr.code == TTN_GETDISPINFOW) {
        // Static, because the tooltip reads the text after this handler has returned. An empty
        // text keeps the tooltip from showing.
        static wchar_t none[] = L"";
        info->lpszText = show_hint_ && !hint_wide_.empty() ? hint_wide_.data() : none;
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace lunt::ui
