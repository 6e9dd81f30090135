// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "form_layout.hpp"

// The window from the keyboard: F1..F4 or the digits 1..4 switch to that mode (the number the
// mode buttons' plans carry: 4 ЛУНТ, 3 СР-34 СИП-1, 2 СР-34 СИП-2, 1 ДТИВ); the arrow keys move
// a focus over the keys of the current mode; Space or Enter sends the focused key.
namespace lunt::ui {

enum class Arrow : std::uint8_t { kLeft, kRight, kUp, kDown };

// The key among `boxes` (window coordinates) that lies nearest `from` in the arrow's direction,
// within 45 degrees of it, keys in the same row or column first. `from` itself when no key lies
// that way.
std::size_t NextInDirection(const std::vector<form::Box>& boxes, std::size_t from, Arrow arrow);

// The keyboard's focus over the keys of the mode: where it is and whether it is shown. It is
// shown only once an arrow key was used, so the window looks as designed for the mouse.
class KeyFocus {
 public:
  // The keys changed (another mode): the focus goes back to the first of them.
  void Reset(std::size_t count);
  // An arrow: shows the focus, on the first key the first time, else moves it.
  void Move(const std::vector<form::Box>& boxes, Arrow arrow);
  bool Shown() const { return shown_ && count_ > 0; }
  std::size_t Index() const { return index_; }

 private:
  std::size_t count_ = 0;
  std::size_t index_ = 0;
  bool shown_ = false;
};

// The mode a digit or function key number (1..4) switches to; none for any other number.
std::optional<std::int32_t> ModeOfKeyNumber(int number);

}  // namespace lunt::ui
