// SPDX-License-Identifier: MIT
#include "panels.hpp"

#include "button_face.hpp"
#include "dpi_scale.hpp"
#include "gdi_text.hpp"
#include "pixel_canvas.hpp"
#include "system_colours.hpp"
#include "window_class.hpp"

namespace lunt::ui {
namespace {

// Draws two kinds of child window: a panel with its bevels and labels, and a band with one centred
// message. Each constructor creates its window at zero size, passes itself as the creation
// parameter and then places it through Rescale, which can be repeated because the layout box is
// kept unchanged. The window procedure gets the object back from the window and answers WM_PAINT
// with Paint, which composes the whole picture on a canvas and hands it over as one image.
// RegisterClass has to run before the first window of its class is created.
void Apply(PixelCanvas& canvas, const std::vector<form::Fill>& fills, int dx = 0, int dy = 0) {
  for (const form::Fill& f : fills) {
    canvas.SetBrush(ResolveSysColor(f.colour));
    canvas.FillRect(dx + f.box.left, dy + f.box.top, dx + f.box.left + f.box.width,
                    dy + f.box.top + f.box.height);
  }
}

}  // namespace

void TPanel::RegisterClass(HINSTANCE instance) {
  RegisterWindowClass(instance, kClassName, WindowProc);
}

TPanel::TPanel(HWND parent, const form::Box& box, TColor colour) : box_(box), colour_(colour) {
  // Without WS_VISIBLE the panel stays hidden until SetVisible. WS_CLIPCHILDREN keeps its painting
  // off the child windows on it.
  hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0,
                          0, parent, nullptr, GetModuleHandleW(nullptr), this);
  Rescale();
}

void TPanel::Rescale() {
  PlaceScaled(hwnd_, box_);
}

TPanel::~TPanel() {
  // The window may already be gone, since destroying a parent window destroys its children;
  // WM_NCDESTROY then has cleared hwnd_.
  if (hwnd_ != nullptr && IsWindow(hwnd_)) {
    // DestroyWindow sends messages before it returns. With the user data cleared they go to
    // DefWindowProcW and not to an object being destroyed.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void TPanel::SetVisible(bool on) {
  ShowWindow(hwnd_, on ? SW_SHOWNA : SW_HIDE);
}

TBevel* TPanel::AddBevel(const form::Box& box, form::BevelShape shape) {
  // The panel owns the bevel. Each one is allocated by itself, so the returned pointer stays valid
  // when the vector grows.
  bevels_.push_back(std::make_unique<TBevel>(TBevel{box, shape}));
  return bevels_.back().get();
}

TLabel* TPanel::AddLabel(const form::Box& box, const std::string& caption,
                         const form::FontChoice& font) {
  labels_.push_back(std::make_unique<TLabel>(TLabel{box, caption, font}));
  return labels_.back().get();
}

void TPanel::Paint() {
  PaintWindow(hwnd_, box_.width, box_.height, [this](int width, int height, LookTexts& texts) {
    PixelCanvas canvas(width, height);
    // The order is the stacking: background first, bevels over it, labels last.
    Apply(canvas, form::PanelFills(width, height, colour_));
    for (const auto& bevel : bevels_) {
      // Bevel fills are computed from the size alone, so the offset moves them into place: a fill
      // at left 2 of a bevel at left 10 starts at 12.
      Apply(canvas, form::BevelFills(bevel->box.width, bevel->box.height, bevel->shape),
            bevel->box.left, bevel->box.top);
    }
    canvas.SetFontColor(ResolveSysColor(clWindowText));
    for (const auto& label : labels_) {
      canvas.PutText(label->box.left, label->box.top, texts.Text(label->font, label->caption));
    }
    return canvas.TakeImage();
  });
}

LRESULT CALLBACK TPanel::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  TPanel* panel = WindowObject<TPanel>(hwnd, message, lparam);
  if (panel != nullptr) {
    if (message == WM_PAINT) {
      panel->Paint();
      return 0;
    }
    // Nonzero tells Windows that the background needs no erasing, which avoids a flash before
    // Paint.
    if (message == WM_ERASEBKGND) return 1;
    // This is the last message a window gets; the destructor then finds no handle to destroy.
    if (message == WM_NCDESTROY) panel->hwnd_ = nullptr;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void TMessageBand::RegisterClass(HINSTANCE instance) {
  RegisterWindowClass(instance, kClassName, WindowProc);
}

TMessageBand::TMessageBand(HWND parent, const form::Box& box) : box_(box) {
  hwnd_ = CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                          nullptr, GetModuleHandleW(nullptr), this);
  Rescale();
}

void TMessageBand::Rescale() {
  PlaceScaled(hwnd_, box_);
}

void TMessageBand::Show(const BandMessage& message) {
  // Stored before the window is shown, because Paint reads the text and tone from here.
  message_ = message;
  SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  // RDW_UPDATENOW paints before Show returns, so the text appears even if the caller is slow to
  // get back to its message loop.
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void TMessageBand::Hide() {
  ShowWindow(hwnd_, SW_HIDE);
}

namespace {

// Shared by TextWidth and Paint, so that a text is measured in the same weight it is drawn in.
form::FontChoice BandFont(BandTone tone) {
  form::FontChoice font = form::WindowFont();
  font.bold = tone == BandTone::kAlarm;
  return font;
}

}  // namespace

int TMessageBand::TextWidth(BandTone tone, const std::string& utf8) {
  return GdiCanvasText(GdiFont(BandFont(tone)), utf8).Width();
}

void TMessageBand::Paint() {
  PaintWindow(hwnd_, box_.width, box_.height, [this](int width, int height, LookTexts& texts) {
    const bool alarm = message_.tone == BandTone::kAlarm;
    PixelCanvas canvas(width, height);
    canvas.SetBrush(alarm ? form::kSoundMessageColour : form::kQuietBandColour);
    canvas.FillRect(0, 0, width, height);
    const CanvasText& text = texts.Text(BandFont(message_.tone), message_.text);
    canvas.SetFontColor(alarm ? form::kSoundMessageTextColour : form::kQuietBandTextColour);
    // Half the spare room goes on each side: a text 120 wide in a band of 300 starts at 90. One
    // wider than the band gets a negative start and overhangs both sides equally.
    canvas.PutText((width - text.Width()) / 2, (height - text.Height()) / 2, text);
    return canvas.TakeImage();
  });
}

LRESULT CALLBACK TMessageBand::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  TMessageBand* band = WindowObject<TMessageBand>(hwnd, message, lparam);
  if (band != nullptr) {
    if (message == WM_PAINT) {
      band->Paint();
      return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    if (message == WM_LBUTTONDOWN) {  // a click puts the band away
      band->Hide();
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace lunt::ui
