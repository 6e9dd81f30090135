// SPDX-License-Identifier: MIT
#pragma once
// clang-format off
#include <windows.h>
// clang-format on

#include <array>
#include <memory>
#include <vector>

#include "FreeButton.hpp"
#include "device_menu.hpp"
#include "form_behaviour.hpp"
#include "panels.hpp"
#include "transmitter.hpp"

namespace lunt::ui {

// The main window as a Win32 dialog-framed window: four mode buttons over two panels, the DTIV
// grid with its circular calls on one, the 30 code buttons with their numbers and the eight
// function keys on the other. It wires the controls to the transmitter, whose player runs the
// window's messages between chunks.
class TForm1 : public FormBehaviour<TForm1, TFreeButton> {
 public:
  static constexpr const wchar_t* kClassName = L"TForm1";
  static void RegisterClass(HINSTANCE instance);

  TForm1(WaveOutDevice& device, DeviceChoice* choice);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return hwnd_; }
  void Show();
  static std::string Text(const std::string& utf8) { return utf8; }

  TFreeButton *FreeButton1, *FreeButton2, *FreeButton3, *FreeButton4;
  TPanel* Panel1;
  TFreeButton *FreeButton5, *FreeButton6;
  TBevel* Bevel1;
  TPanel* Panel2;
  TBevel* Bevel2;
  TFreeButton *FreeButton7, *FreeButton8, *FreeButton9, *FreeButton10, *FreeButton11, *FreeButton12,
      *FreeButton13;
  TBevel *Bevel3, *Bevel4;
  TFreeButton* FreeButton14;
  // [n][m] and [k] count from 1 (index 0 unused).
  std::array<std::array<TFreeButton*, 12>, 12> DtivButtons{};
  std::array<TFreeButton*, 31> PairButtons{};
  std::array<TLabel*, 31> PairLabels{};

  // What the shared behaviour asks of the host.
  void ShowBand(const BandMessage& message) { sound_message_->Show(message); }
  void HideBand() { sound_message_->Hide(); }
  int BandTextWidth(BandTone tone, const std::string& text) const {
    return TMessageBand::TextWidth(tone, text);
  }
  void CloseNow() { DestroyWindow(hwnd_); }
  void ModeShown() {}

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void BuildForm();
  void FormCreate();
  void BuildDtivGrid(TPanel* panel);
  void BuildPairButtons(TPanel* panel);
  void BuildPairLabels(TPanel* panel);
  TFreeButton* NewButton(HWND parent);
  void PumpMessages();
  void PaintBackground();
  // The client area at the scale of the window's DPI at its start, and after a change of it,
  // the frame the system suggests with every child placed again at the scale.
  void FitFrameToDpi();
  void TakeDpi(const RECT& suggested);

  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  std::vector<std::unique_ptr<TFreeButton>> buttons_;
  std::unique_ptr<TPanel> panel1_, panel2_;
  std::unique_ptr<TMessageBand> sound_message_;
};

}  // namespace lunt::ui
