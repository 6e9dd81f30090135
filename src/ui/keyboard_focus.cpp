// SPDX-License-Identifier: MIT
#include "keyboard_focus.hpp"

#include <limits>

namespace lunt::ui {
namespace {

struct Centre {
  int x2;  // twice the centre, so that it stays whole
  int y2;
};

Centre CentreOf(const form::Box& b) {
  return {2 * b.left + b.width, 2 * b.top + b.height};
}

// How far `to` lies from `from` along the arrow (positive: that way) and across it.
std::pair<int, int> Offsets(Centre from, Centre to, Arrow arrow) {
  const int dx = to.x2 - from.x2;
  const int dy = to.y2 - from.y2;
  switch (arrow) {
    case Arrow::kLeft:
      return {-dx, dy < 0 ? -dy : dy};
    case Arrow::kRight:
      return {dx, dy < 0 ? -dy : dy};
    case Arrow::kUp:
      return {-dy, dx < 0 ? -dx : dx};
    case Arrow::kDown:
      break;
  }
  return {dy, dx < 0 ? -dx : dx};
}

// Sideways offset weighs more than distance, so that a key in the same row (or column) wins
// over a nearer one diagonally.
constexpr long kSidewaysWeight = 4;

}  // namespace

std::size_t NextInDirection(const std::vector<form::Box>& boxes, std::size_t from, Arrow arrow) {
  if (from >= boxes.size()) return from;
  const Centre start = CentreOf(boxes[from]);
  std::size_t best = from;
  long best_cost = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const auto [along, across] = Offsets(start, CentreOf(boxes[i]), arrow);
    // Only keys within 45 degrees of the direction: the end of a row stays where it is.
    if (i == from || along <= 0 || across > along) continue;
    const long cost = along + kSidewaysWeight * across;
    if (cost < best_cost) {
      best_cost = cost;
      best = i;
    }
  }
  return best;
}

void KeyFocus::Reset(std::size_t count) {
  count_ = count;
  index_ = 0;
}

void KeyFocus::Move(const std::vector<form::Box>& boxes, Arrow arrow) {
  count_ = boxes.size();
  if (!shown_) {
    shown_ = true;
    if (index_ >= count_) index_ = 0;
    return;
  }
  index_ = NextInDirection(boxes, index_, arrow);
}

std::optional<std::int32_t> ModeOfKeyNumber(int number) {
  if (number < 1 || number > 4) return std::nullopt;
  return number;
}

}  // namespace lunt::ui
