// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

#include "form_layout.hpp"
#include "keys.hpp"
#include "transmitter.hpp"

// What the main window does, over either host's controls: how a code button and the function
// keys' hints follow the mode, what a mode switch shows, how a grid button is set up, and which
// handler a button of the form calls. A host's form provides the controls by their names, the
// handlers, Mode(), and Text() turning UTF-8 into its own strings.
namespace lunt::ui::behaviour {

// Code button `index` and the hints of the function keys for the current mode.
template <typename Form>
void UpdatePairButton(Form& f, std::int32_t index) {
  const std::array function_keys = {f.FreeButton7,  f.FreeButton8,  f.FreeButton9,  f.FreeButton10,
                                    f.FreeButton11, f.FreeButton12, f.FreeButton13, f.FreeButton14};
  for (auto* key : function_keys) key->SetShowHint(true);
  const std::int32_t mode = f.Mode();
  if (mode < 2 || mode > 4) return;
  auto* b = f.PairButtons[static_cast<std::size_t>(index)];
  const form::CodeButton entry = form::CodeButtonOf(mode, index, f.Panel2->Color());
  b->SetDrawColor(entry.draw);
  if (!entry.shown) {
    b->SetCaption(Form::Text({}));
    b->SetEnabled(false);
    b->SetShowHint(false);
    b->SetVisible(false);
  } else {
    b->SetCaption(Form::Text(entry.caption));
    b->onClick = [&f](auto* sender) { f.ButtonLUNTClick(sender); };
    b->SetEnabled(true);
    b->SetShowHint(true);
    b->SetHint(Form::Text(entry.hint));
    b->SetVisible(true);
  }
  for (auto* key : function_keys) key->SetHint(Form::Text(FunctionKeyHint(mode, key->Tag())));
  f.FreeButton13->SetVisible(form::ReceiveKeyShown(mode));
}

// Switches to `mode` (nothing at all when it is the current one): its timing, its panel, and
// the code buttons rebuilt for modes 2..4.
template <typename Form>
void SetMode(Form& f, Transmitter& transmitter, std::int32_t mode) {
  if (mode == transmitter.Mode()) return;
  transmitter.SetMode(mode);  // also applies the mode's timing
  f.Panel1->SetVisible(mode == 1);
  f.Panel2->SetVisible(mode != 1);
  if (mode != 1) {
    for (int k = 1; k <= 30; ++k) UpdatePairButton(f, k);
  }
}

// A grid button as its layout entry describes it, once it has its place and bold caption font.
template <typename Form, typename Button>
void SetUpGridButton(Form& f, Button& b, const form::GridButton& entry, TColor panel_colour) {
  b.SetLightSize(0);
  b.SetDrawDropShadow(false);
  b.SetTag(entry.tag);
  b.SetDrawColor(entry.draw);
  if (!entry.shown) {
    b.SetEnabled(false);
    b.SetVisible(false);
  } else {
    b.SetCaption(Form::Text(entry.caption));
    b.onClick = [&f](auto* sender) { f.ButtonIVClick(sender); };
    b.SetFontColor(entry.font);
    b.SetShowHint(true);
    b.SetHint(Form::Text(entry.hint));
    b.SetVisible(true);
  }
  b.SetBackColor(panel_colour);
}

// The handler of a button of the form.
template <typename Handler, typename Form>
Handler ClickHandler(Form& f, form::Click click) {
  switch (click) {
    case form::Click::kFreeButton4Click:
      return [&f](auto* sender) { f.FreeButton4Click(sender); };
    case form::Click::kFreeButton5Click:
      return [&f](auto* sender) { f.FreeButton5Click(sender); };
    case form::Click::kFreeButton6Click:
      return [&f](auto* sender) { f.FreeButton6Click(sender); };
    case form::Click::kFreeButton12Click:
      break;
  }
  return [&f](auto* sender) { f.FreeButton12Click(sender); };
}

}  // namespace lunt::ui::behaviour
