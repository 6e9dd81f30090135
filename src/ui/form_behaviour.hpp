// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

#include "device_choice.hpp"
#include "form_layout.hpp"
#include "keys.hpp"
#include "sound_failure_text.hpp"
#include "status_band.hpp"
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

namespace lunt::ui {

// The main window's state and click handlers, shared by the hosts: `Host` is the host's form
// (derived from this), `Button` its button class. The host provides the controls (see
// behaviour above) and these hooks: ShowBand(message) shows the band between the keys (see
// status_band.hpp) until HideBand(); BandTextWidth(tone, text) measures a text in the band's
// font for that tone; ModeShown() follows a mode switch (the keyboard's focus); CloseNow()
// closes the window.
template <typename Host, typename Button>
class FormBehaviour {
 public:
  void SetMode(std::int32_t mode) {
    behaviour::SetMode(host(), transmitter_, mode);
    host().ModeShown();
  }
  std::int32_t Mode() const { return transmitter_.Mode(); }
  const Transmitter& GetTransmitter() const { return transmitter_; }
  // The device menu of the window's background (right click); none: no menu. The device in use
  // is named in the band when it is not "default"; a choice that could not be remembered is
  // shown there as a failure.
  void SetDeviceChoice(DeviceChoice* choice) {
    AttachDeviceChoice(choice);
    ShowIdleBand();
  }
  // What the band shows while nothing has failed: the device in use when it is not "default".
  void ShowIdleBand() {
    if (device_choice_ == nullptr || device_choice_->Current() == DeviceChoice::kDefault) {
      return host().HideBand();
    }
    ShowDeviceMessage(DeviceNoteText, device_choice_->Current(), BandTone::kQuiet);
  }

  // The click handlers.
  void FreeButton4Click(Button* sender) { SetMode(sender->Tag()); }
  void ButtonIVClick(Button* sender) { AfterSignal(transmitter_.ButtonIVClick(sender->Tag())); }
  void ButtonLUNTClick(Button* sender) { AfterSignal(transmitter_.ButtonLUNTClick(sender->Tag())); }
  void FreeButton5Click(Button*) { AfterSignal(transmitter_.FreeButton5Click()); }
  void FreeButton6Click(Button*) { AfterSignal(transmitter_.FreeButton6Click()); }
  void FreeButton12Click(Button* sender) {
    AfterSignal(transmitter_.FreeButton12Click(sender->Tag()));
  }

 protected:
  // A host that passes a choice here calls ShowIdleBand() once its band exists.
  explicit FormBehaviour(WaveOutDevice& device, DeviceChoice* choice = nullptr)
      : transmitter_(device) {
    AttachDeviceChoice(choice);
  }

  // A request to close the window: true when it may close now. A signal still playing is heard
  // to its end, the band says so, and the window closes right after it.
  bool MayClose() {
    if (!transmitter_.Playing()) return true;
    close_when_done_ = true;
    host().ShowBand({kClosingText, kClosingText, BandTone::kQuiet});
    return false;
  }
  DeviceChoice* Choice() const { return device_choice_; }

  Transmitter transmitter_;

 private:
  Host& host() { return static_cast<Host&>(*this); }

  void AttachDeviceChoice(DeviceChoice* choice) {
    device_choice_ = choice;
    if (choice == nullptr) return;
    choice->OnChosen([this](bool remembered) {
      if (remembered) return ShowIdleBand();
      ShowDeviceMessage(ChoiceNotRememberedText, device_choice_->Current(), BandTone::kAlarm);
    });
  }

  void ShowDeviceMessage(const std::function<std::string(const std::string&)>& compose,
                         const std::string& device, BandTone tone) {
    host().ShowBand(DeviceBandMessage(compose, device, tone, [this, tone](const std::string& text) {
      return host().BandTextWidth(tone, text);
    }));
  }

  void AfterSignal(SendResult result) {
    if (result == SendResult::kPlayed) {
      ShowIdleBand();
    } else if (IsSoundFailure(result)) {
      const WaveOutDevice& device = transmitter_.Player().Device();
      ReportSoundFailure(result, device);
      const DeviceProblem problem = device.LastProblem();
      ShowDeviceMessage(
          [result, problem](const std::string& name) {
            return SoundFailureText(result, name, problem);
          },
          device.DeviceName(), BandTone::kAlarm);
    }
    if (close_when_done_ && !transmitter_.Playing()) host().CloseNow();
  }

  DeviceChoice* device_choice_ = nullptr;
  bool close_when_done_ = false;
};

}  // namespace lunt::ui
