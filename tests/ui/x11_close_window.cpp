// SPDX-License-Identifier: MIT
// Asks an X window to close as a window manager's close button does: a WM_DELETE_WINDOW
// client message.   x11_close_window WINDOW_ID
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Passing 0 for only_if_exists makes the server create a missing atom, so XCB_ATOM_NONE comes back
// only when the request itself fails.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11_close_window WINDOW_ID\n");
    return 2;
  }
  // Base 0 takes decimal or 0x-prefixed hex, so 0x20 and 32 name the same window.
  const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "x11_close_window: cannot connect to the X server\n");
    return 1;
  }
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  // The format tells the server the payload is 32-bit units, which it needs to swap bytes between
  // clients of different endianness.
  event.format = 32;
  event.window = window;
  event.type = Atom(c, "WM_PROTOCOLS");
  event.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  // With an empty event mask the event goes to the client that created the window. The check waits
  // for the server's verdict, so the request is processed before the disconnect; null means no
  // error.
  const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
      xcb_request_check(c, xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                  reinterpret_cast<const char*>(&event))),
      &std::free);
  xcb_disconnect(c);
  if (error || event.type == XCB_ATOM_NONE || event.data.data32[0] == XCB_ATOM_NONE) {
    std::fprintf(stderr, "x11_close_window: the X server refused the message\n");
    return 1;
  }
  return 0;
}
