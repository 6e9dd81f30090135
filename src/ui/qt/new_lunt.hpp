// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QWidget>
#include <array>
#include <vector>

#include "FreeButton.hpp"
#include "device_menu.hpp"
#include "form_behaviour.hpp"
#include "form_layout.hpp"
#include "keyboard_focus.hpp"
#include "panels.hpp"
#include "qt_pixels.hpp"
#include "transmitter.hpp"

namespace lunt::ui {

// The main window: four mode buttons over two panels, the DTIV grid with its circular calls on
// one, the 30 code buttons with their numbers and the eight function keys on the other. It only
// wires the controls to the transmitter, whose player runs the window's events between chunks.
class TForm1 : public QWidget, public FormBehaviour<TForm1, TFreeButton> {
 public:
  explicit TForm1(WaveOutDevice& device, QWidget* parent = nullptr);

  static QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

  // The controls of the form, named as the handlers know them.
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

  // Filled in code; [n][m] and [k] count from 1 (index 0 unused).
  std::array<std::array<TFreeButton*, 12>, 12> DtivButtons{};
  std::array<TFreeButton*, 31> PairButtons{};
  std::array<QLabel*, 31> PairLabels{};

  // The band between the keys: a signal that could not be played, until the next one plays or
  // a click; the device in use when it is not "default"; a close waiting for the signal's end.
  TStatusBand* SoundMessage;

  // What the shared behaviour asks of the host.
  void ShowBand(const BandMessage& message) { SoundMessage->Show(message); }
  void HideBand() { SoundMessage->hide(); }
  int BandTextWidth(BandTone tone, const std::string& text) const {
    return SoundMessage->TextWidth(tone, text);
  }
  void CloseNow() { close(); }
  void ModeShown();

  // The keys of the current mode in the keyboard's order, and the one the keyboard's focus is on
  // (none until an arrow key was used).
  std::vector<TFreeButton*> ModeKeys() const;
  TFreeButton* FocusedKey() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void FormCreate();
  void BuildDtivGrid(QWidget* panel);
  void BuildPairButtons(QWidget* panel);
  void BuildPairLabels(QWidget* panel);
  TFreeButton* MakeButton(QWidget* parent, const form::Box& box, int tag, TColor draw, TColor back,
                          const QString& caption);
  void BuildSoundMessage();
  void PlaceFocusMark();

  KeyFocus focus_;
  QWidget* focus_mark_ = nullptr;
};

// The window font: "MS Sans Serif" at 11 pixels; Liberation Sans, then DejaVu Sans, where it is
// missing.
QFont WindowFont();

}  // namespace lunt::ui
