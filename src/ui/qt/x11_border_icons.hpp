// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace lunt::ui {

// The border icons of the fixed dialog, told to an X11 window manager: a title bar with the
// system menu and the close button; nothing to minimise, maximise or resize the window with. The
// toolkit's own hints for such a window still offer resizing (it leaves the fixed size to the
// size hints), and window managers that go by the hints then offer it. Creates the window's X
// window when it has none yet; does nothing on another platform.
void OfferOnlyTheDialogBorderIcons(QWidget& window);

}  // namespace lunt::ui
