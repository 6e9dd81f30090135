// SPDX-License-Identifier: MIT
#include "x11_border_icons.hpp"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace lunt::ui {
namespace {

// _MOTIF_WM_HINTS, as the Motif window manager defined it and the others read it: five 32-bit
// fields, of which the first says which of the next two are given.
constexpr std::uint32_t kGivesFunctions = 1U << 0;
constexpr std::uint32_t kGivesDecorations = 1U << 1;
constexpr std::uint32_t kFunctionMove = 1U << 2;
constexpr std::uint32_t kFunctionClose = 1U << 5;
constexpr std::uint32_t kDecorationBorder = 1U << 1;
constexpr std::uint32_t kDecorationTitle = 1U << 3;
constexpr std::uint32_t kDecorationMenu = 1U << 4;
constexpr std::string_view kHintsAtom = "_MOTIF_WM_HINTS";

// Asks the server for the number of a named atom and waits for the reply. The 0 for only_if_exists
// makes the server create a missing atom, so XCB_ATOM_NONE here means the request failed.
xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  // The reply is allocated with malloc and belongs to the caller, hence std::free as the deleter.
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

void OfferOnlyTheDialogBorderIcons(QWidget& window) {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // The interface is null when Qt runs on another platform, such as Wayland.
  if (x11 == nullptr) return;
  xcb_connection_t* const connection = x11->connection();
  const xcb_atom_t hints_atom = Atom(connection, kHintsAtom);
  if (hints_atom == XCB_ATOM_NONE) return;
  // The fields come to 3, 36 and 26: both lists are given, then 4 + 32 for the functions and 2 + 8
  // + 16 for the decorations. The last two stay 0, as the first field does not announce them.
  const std::array<std::uint32_t, 5> hints = {
      kGivesFunctions | kGivesDecorations, kFunctionMove | kFunctionClose,
      kDecorationBorder | kDecorationTitle | kDecorationMenu, 0, 0};
  // The atom serves as both the property's name and its type. The length counts 32-bit items, so
  // it is 5 and not 20 bytes.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      hints_atom, hints_atom, 32, static_cast<std::uint32_t>(hints.size()),
                      hints.data());
  // XCB buffers requests, and this one has no reply to wait for that would push it out.
  xcb_flush(connection);
}

}  // namespace lunt::ui
