// SPDX-License-Identifier: MIT
#include "new_lunt.hpp"
// clang-format off
#include <commctrl.h>
#include <windowsx.h>
// clang-format on

#include "dpi_scale.hpp"
#include "form_behaviour.hpp"
#include "gdi_text.hpp"
#include "keys.hpp"
#include "pixel_canvas.hpp"
#include "window_class.hpp"
#include "windows_text.hpp"

namespace lunt::ui {
namespace {

// The frame of a fixed dialog with a close button only.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// Creation and both frame calculations use the same two styles; if they differed, the client area
// would miss its size.
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

}  // namespace

void TForm1::RegisterClass(HINSTANCE instance) {
  RegisterWindowClass(instance, kClassName, WindowProc, 0,
                      LoadIconW(instance, MAKEINTRESOURCEW(1)));
}

// The order matters: the tooltip exists before BuildForm, whose buttons are given it, and the
// panels before FormCreate, which fills them. `this` goes along as the creation parameter, from
// which WindowProc finds the object.
TForm1::TForm1(WaveOutDevice& device, DeviceChoice* choice) : FormBehaviour(device, choice) {
  // The rectangle grows outwards from the client area, so left and top may turn negative; the
  // differences give the outer size.
  RECT frame{0, 0, form::kWindowBox.width, form::kWindowBox.height};
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  hwnd_ =
      CreateWindowExW(kExStyle, kClassName, Wide(form::kTitle).c_str(), kStyle,
                      form::kWindowBox.left, form::kWindowBox.top, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  transmitter_.SetMessagePump([this] { PumpMessages(); });
  // The DPI is known once the window stands on a monitor, so it is created at the layout's size
  // and fitted here.
  FitFrameToDpi();
  BuildForm();
  FormCreate();
  sound_message_ = std::make_unique<TMessageBand>(hwnd_, form::kSoundMessageBox);
  ShowIdleBand();
}

// `hwnd_` is already null if the window was closed by the user. Otherwise the object is detached
// first, so that the messages DestroyWindow sends do not reach a form being torn down.
TForm1::~TForm1() {
  if (hwnd_ != nullptr) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void TForm1::FitFrameToDpi() {
  const int dpi = DpiOf(hwnd_);
  if (dpi == kLayoutDpi) return;
  RECT frame{0, 0, ScaledEdge(form::kWindowBox.width, dpi),
             ScaledEdge(form::kWindowBox.height, dpi)};
  // The frame itself also depends on the DPI, hence the call that takes it.
  AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, static_cast<UINT>(dpi));
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Takes the rectangle the system suggests with WM_DPICHANGED, then lets the children place
// themselves again from their layout boxes. Starting from the layout and not from the present size
// keeps rounding from adding up over several moves.
void TForm1::TakeDpi(const RECT& suggested) {
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  panel1_->Rescale();
  panel2_->Rescale();
  for (const auto& button : buttons_) button->Rescale();
  sound_message_->Rescale();
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void TForm1::Show() {
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
}

// `buttons_` owns the button; the pointer handed out stays good as the vector grows, because the
// vector holds pointers.
TFreeButton* TForm1::NewButton(HWND parent) {
  buttons_.push_back(std::make_unique<TFreeButton>(parent, tooltip_));
  return buttons_.back().get();
}

void TForm1::BuildForm() {
  // Indexed by the number in the layout table, which starts at 1: entry 0 is a filler and must not
  // be used. A button added to the table needs its place here.
  const std::array<TFreeButton**, 15> buttons = {
      nullptr,       &FreeButton1,  &FreeButton2,  &FreeButton3,  &FreeButton4,
      &FreeButton5,  &FreeButton6,  &FreeButton7,  &FreeButton8,  &FreeButton9,
      &FreeButton10, &FreeButton11, &FreeButton12, &FreeButton13, &FreeButton14};
  const std::array<TBevel**, 5> bevels = {nullptr, &Bevel1, &Bevel2, &Bevel3, &Bevel4};
  panel1_ = std::make_unique<TPanel>(hwnd_, form::kPanelBox, form::kPanelColour);
  panel2_ = std::make_unique<TPanel>(hwnd_, form::kPanelBox, form::kPanelColour);
  Panel1 = panel1_.get();
  Panel2 = panel2_.get();
  // Takes whatever is not kPanel1 as Panel2, so a parent of kWindow has to be sorted out before
  // the call, as the button loop does.
  const auto panel_of = [this](form::Parent parent) {
    return parent == form::Parent::kPanel1 ? Panel1 : Panel2;
  };
  for (const form::FormButton& entry : form::FormButtons()) {
    const HWND parent =
        entry.parent == form::Parent::kWindow ? hwnd_ : panel_of(entry.parent)->Handle();
    TFreeButton* b = NewButton(parent);
    b->SetBounds(entry.box);
    b->SetTag(entry.tag);
    b->SetDrawColor(entry.draw);
    b->SetBackColor(entry.back);
    b->SetCaption(entry.caption);
    b->SetFont(form::CaptionFont(), clWhite);
    b->onClick = behaviour::ClickHandler<TNotifyEvent>(*this, entry.on_click);
    b->SetVisible(true);
    *buttons[static_cast<std::size_t>(entry.number)] = b;
  }
  for (const form::FormBevel& entry : form::FormBevels()) {
    *bevels[static_cast<std::size_t>(entry.number)] =
        panel_of(entry.parent)->AddBevel(entry.box, entry.shape);
  }
}

// SetMode comes last, when the buttons and labels of both panels exist.
void TForm1::FormCreate() {
  BuildDtivGrid(Panel1);
  BuildPairButtons(Panel2);
  BuildPairLabels(Panel2);
  SetMode(form::kFirstMode);
}

// Indices run from 1 to 11 in both directions, 121 buttons in all; row and column 0 are not
// filled.
void TForm1::BuildDtivGrid(TPanel* panel) {
  for (int n = 1; n <= 11; ++n) {
    for (int m = 1; m <= 11; ++m) {
      const form::GridButton entry = form::GridButtonOf(n, m, panel->Color());
      TFreeButton* b = NewButton(panel->Handle());
      DtivButtons[n][m] = b;
      b->SetBounds(entry.box);
      b->Font().bold = true;
      behaviour::SetUpGridButton(*this, *b, entry, panel->Color());
    }
  }
}

void TForm1::BuildPairButtons(TPanel* panel) {
  for (int k = 1; k <= 30; ++k) {
    TFreeButton* b = NewButton(panel->Handle());
    // Stored before UpdatePairButton, which is given just the form and the number, not the button.
    PairButtons[k] = b;
    behaviour::UpdatePairButton(*this, k);
    b->SetBounds(form::PairButtonBox(k));
    b->SetLightSize(0);
    b->Font().bold = true;
    b->SetDrawDropShadow(false);
    b->SetTag(k);
    b->SetBackColor(panel->Color());
  }
}

void TForm1::BuildPairLabels(TPanel* panel) {
  for (int k = 1; k <= 30; ++k) {
    PairLabels[k] = panel->AddLabel(form::PairLabelBox(k), std::to_string(k), form::LabelFont());
  }
}

// Handles what is queued and returns without waiting. Handlers, such as a button's click, can
// therefore run inside the call that pumps.
void TForm1::PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));  // for the main loop
      // Going on with the loop would take out the WM_QUIT just posted and post it again without
      // end.
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The look has no text, so its LookTexts stays unused. WS_CLIPCHILDREN keeps this fill off the
// child windows.
void TForm1::PaintBackground() {
  PaintWindow(hwnd_, form::kWindowBox.width, form::kWindowBox.height,
              [](int width, int height, LookTexts&) {
                PixelCanvas canvas(width, height);
                canvas.SetBrush(form::kFormColour);
                canvas.FillRect(0, 0, width, height);
                return canvas.TakeImage();
              });
}

LRESULT CALLBACK TForm1::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* window = WindowObject<TForm1>(hwnd, message, lparam);
  // Some messages arrive before WM_NCCREATE has brought the object; they get the default handling.
  if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCCREATE) window->hwnd_ = hwnd;  // before CreateWindowEx returns it
  if (message == WM_NCDESTROY) window->hwnd_ = nullptr;
  return window->Handle(message, wparam, lparam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintBackground();
      return 0;
    case WM_ERASEBKGND:
      // Claims the erasing is done: WM_PAINT covers the whole client area, and erasing first would
      // flicker.
      return 1;
    case WM_DPICHANGED:  // moved to a monitor of another scale, or its scale changed
      TakeDpi(*reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_CONTEXTMENU:
      if (Choice() != nullptr) {
        // The macros keep the sign: a monitor left of or above the primary one has negative
        // coordinates.
        POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
        if (at.x == -1 && at.y == -1) GetCursorPos(&at);  // from the keyboard
        RunDeviceMenu(*Choice(), hwnd_, at);
      }
      return 0;
    case WM_CLOSE:
      // If MayClose refuses, the message ends here and the window stays open.
      if (MayClose()) DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      // Ends the loop in RunWindow with exit code 0.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace lunt::ui
