// SPDX-License-Identifier: MIT
#pragma once
// clang-format off
#include <windows.h>
// clang-format on

#include <memory>
#include <string>
#include <vector>

#include "form_layout.hpp"
#include "status_band.hpp"

namespace lunt::ui {

// A lowered line of a panel; drawn by the panel it lies on.
struct TBevel {
  form::Box box;
  form::BevelShape shape = form::BevelShape::kBottomLine;
};

// A text of a panel sized to its text, drawn by the panel it lies on.
struct TLabel {
  form::Box box;  // left and top; the size is the text's
  std::string caption;
  form::FontChoice font;
};

// A panel with a lowered outer bevel, as a child window of its own; it draws its bevels and
// labels, and its buttons are child windows on it.
class TPanel {
 public:
  static constexpr const wchar_t* kClassName = L"TPanel";
  static void RegisterClass(HINSTANCE instance);

  TPanel(HWND parent, const form::Box& box, TColor colour);
  ~TPanel();
  TPanel(const TPanel&) = delete;
  TPanel& operator=(const TPanel&) = delete;

  HWND Handle() const { return hwnd_; }
  TColor Color() const { return colour_; }
  // Places it again at its layout box once the window's DPI has changed.
  void Rescale();
  void SetVisible(bool on);
  TBevel* AddBevel(const form::Box& box, form::BevelShape shape);
  TLabel* AddLabel(const form::Box& box, const std::string& caption, const form::FontChoice& font);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void Paint();

  HWND hwnd_ = nullptr;
  form::Box box_;
  TColor colour_;
  std::vector<std::unique_ptr<TBevel>> bevels_;
  std::vector<std::unique_ptr<TLabel>> labels_;
};

// The band that reports a failed signal: white bold text centred on maroon; clicks pass through
// it to what lies beneath.
class TMessageBand {
 public:
  static constexpr const wchar_t* kClassName = L"TMessageBand";
  static void RegisterClass(HINSTANCE instance);

  TMessageBand(HWND parent, const form::Box& box);
  HWND Handle() const { return hwnd_; }
  void Show(const BandMessage& message);
  void Hide();
  void Rescale();
  static int TextWidth(BandTone tone, const std::string& utf8);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void Paint();

  HWND hwnd_ = nullptr;
  form::Box box_;
  BandMessage message_;
};

}  // namespace lunt::ui
