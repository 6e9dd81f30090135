// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractNativeEventFilter>
#include <QWidget>

namespace lunt::ui {

// Ends the program when the X server reports the main window destroyed from outside (another
// program closed it, e.g. `xdotool windowclose`): the toolkit sees no close for that, and the
// process would otherwise run on with no window. A signal still playing plays to its end first,
// as with any close.
class WindowDestroyedFilter : public QAbstractNativeEventFilter {
 public:
  explicit WindowDestroyedFilter(const QWidget& window) : window_(window) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  const QWidget& window_;
};

}  // namespace lunt::ui
