// SPDX-License-Identifier: MIT
#include "window_destroyed_filter.hpp"

#include <xcb/xcb.h>

#include <QCoreApplication>

namespace lunt::ui {

// Watches the raw XCB events and quits the application when a destroy notice names the main
// window, returning false throughout so that Qt still handles the event.
bool WindowDestroyedFilter::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
  const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
  // winId() creates a native window where there is none, so the created flag is tested first.
  if (window_.testAttribute(Qt::WA_WState_Created) &&
      destroyed->window == static_cast<xcb_window_t>(window_.winId())) {
    QCoreApplication::quit();
  }
  return false;
}

}  // namespace lunt::ui
