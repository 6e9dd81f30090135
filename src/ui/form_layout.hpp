// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tcolor.hpp"

// The main window as both window hosts build it: the controls of the form with their places,
// colours, captions and handlers, the code buttons and grid buttons built in code, the fonts and
// the look of panels and bevels.
namespace lunt::ui::form {

struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

inline constexpr const char* kTitle = "ЛУНТ";
inline constexpr Box kWindowBox{392, 311, 631, 347};  // position on the screen, client size
inline constexpr TColor kFormColour = 9289869;        // 0x8DC08D
inline constexpr TColor kLuntColour = 3037786;
inline constexpr TColor kSip1Colour = 8404992;
inline constexpr TColor kSip2Colour = 16512;
inline constexpr TColor kDtivColour = 8388672;
inline constexpr int kFirstMode = 4;

// The face sizes of the fonts, in pixels (96 pixels per inch), and their stand-ins where a
// face is missing: the faces with the closest widths, so that captions and numbers fit.
struct FontChoice {
  std::vector<std::string> families;
  int pixel_size = 0;
  bool bold = false;
};
// "MS Sans Serif", 8 points; Liberation Sans (Arial's widths), then DejaVu Sans, where missing.
FontChoice WindowFont();
// "Verdana", 10 points; DejaVu Sans (Verdana's widths) where missing.
FontChoice CaptionFont();
// The number labels: the window font, bold, 16 points.
FontChoice LabelFont();

enum class Parent : std::uint8_t { kWindow, kPanel1, kPanel2 };
enum class Click : std::uint8_t {
  kFreeButton4Click,
  kFreeButton5Click,
  kFreeButton6Click,
  kFreeButton12Click
};

// A button of the form: FreeButton<number>.
struct FormButton {
  int number = 0;
  Parent parent = Parent::kWindow;
  Box box;
  std::int32_t tag = 0;
  TColor draw = 0;
  TColor back = 0;
  std::string caption;
  Click on_click = Click::kFreeButton4Click;
};
// The 14 buttons in the form's order: the mode buttons, the circular calls, the function keys.
std::vector<FormButton> FormButtons();

inline constexpr Box kPanelBox{3, 35, 624, 310};  // Panel1 and Panel2
inline constexpr TColor kPanelColour = clMoneyGreen;

enum class BevelShape : std::uint8_t { kBottomLine, kLeftLine };
struct FormBevel {
  int number = 0;  // Bevel<number>
  Parent parent = Parent::kPanel1;
  Box box;
  BevelShape shape = BevelShape::kBottomLine;
};
std::array<FormBevel, 4> FormBevels();

// A rectangle of one colour, in its control's coordinates.
struct Fill {
  Box box;
  TColor colour = 0;
};
// A panel with a lowered outer bevel: its colour, a shadow line along the top and left edges
// and a highlight line along the bottom and right edges.
std::vector<Fill> PanelFills(int width, int height, TColor colour);
// A lowered line along the bottom edge of its box, or along its left edge.
std::vector<Fill> BevelFills(int width, int height, BevelShape shape);

// Grid button (n, m) of the DTIV panel; the diagonal is hidden and disabled.
struct GridButton {
  Box box;
  std::int32_t tag = 0;
  bool shown = false;
  std::string caption;
  TColor draw = 0;
  TColor font = clWhite;
  std::string hint;
};
GridButton GridButtonOf(int n, int m, TColor panel_colour);

// Code button k and its number label on the code panel.
Box PairButtonBox(int k);
Box PairLabelBox(int k);
// Code button k in a mode 2..4; absent (hidden, disabled, no hint) where the mode has no key.
struct CodeButton {
  bool shown = false;
  std::string caption;
  TColor draw = 0;
  std::string hint;
};
CodeButton CodeButtonOf(std::int32_t mode, int k, TColor panel_colour);
// "Прием" (FreeButton13) has no signal in mode 4.
bool ReceiveKeyShown(std::int32_t mode);

// The band where the window tells the person what it cannot show otherwise: over the bevel band
// of the panels, inside the panels' border lines. A failure in white on red; a note (the device
// in use, a close that waits) in a quiet dark green on the panels' colour.
inline constexpr Box kSoundMessageBox{kPanelBox.left + 1, 291, kPanelBox.width - 2, 14};
inline constexpr TColor kSoundMessageColour = Rgb(128, 0, 0);
inline constexpr TColor kSoundMessageTextColour = clWhite;
inline constexpr TColor kQuietBandColour = kPanelColour;
inline constexpr TColor kQuietBandTextColour = Rgb(32, 80, 32);

}  // namespace lunt::ui::form
