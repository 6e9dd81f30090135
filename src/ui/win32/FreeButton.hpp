// SPDX-License-Identifier: MIT
#pragma once
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <functional>
#include <string>

#include "button_face.hpp"
#include "form_layout.hpp"
#include "system_colours.hpp"

namespace lunt::ui {

class TFreeButton;
using TNotifyEvent = std::function<void(TFreeButton* sender)>;

// The owner-drawn push button as a child window of its own: the same face and press as on every
// platform, its caption drawn by GDI, its hint shown by the form's tooltip control, and the
// platform's double click (a window class with CS_DBLCLKS).
class TFreeButton {
 public:
  static constexpr const wchar_t* kClassName = L"TFreeButton";
  static void RegisterClass(HINSTANCE instance);

  TFreeButton(HWND parent, HWND tooltip);
  ~TFreeButton();
  TFreeButton(const TFreeButton&) = delete;
  TFreeButton& operator=(const TFreeButton&) = delete;

  // Places it at `box` of the layout, scaled to its window's DPI; Rescale places it again there
  // once the DPI has changed.
  void SetBounds(const form::Box& box);
  void Rescale();

  TColor DrawColor() const { return look_.draw_color; }
  void SetDrawColor(TColor c);
  TColor BackColor() const { return look_.back_color; }
  void SetBackColor(TColor c);
  void SetCaption(const std::string& text);
  // The caption font: changing it in place shows at the next paint.
  form::FontChoice& Font() { return font_; }
  void SetFont(const form::FontChoice& font, TColor colour);
  TColor FontColor() const { return look_.font_color; }
  void SetFontColor(TColor c) { look_.font_color = c; }
  void SetLightSize(std::int32_t size);
  void SetDrawDropShadow(bool on);

  std::int32_t Tag() const { return tag_; }
  void SetTag(std::int32_t tag) { tag_ = tag; }
  void SetHint(const std::string& hint);
  void SetShowHint(bool on) { show_hint_ = on; }
  void SetEnabled(bool on);
  void SetVisible(bool on);

  TNotifyEvent onClick;
  TNotifyEvent onDblClick;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Invalidate();
  void RepaintNow();
  void Paint();
  void Release(bool over_button);

  HWND hwnd_ = nullptr;
  form::Box box_{0, 0, 83, 31};
  ButtonLook look_;
  ButtonPress press_;
  std::string caption_;
  form::FontChoice font_ = form::CaptionFont();
  std::int32_t tag_ = 0;
  std::wstring hint_wide_;
  bool show_hint_ = false;
};

}  // namespace lunt::ui
