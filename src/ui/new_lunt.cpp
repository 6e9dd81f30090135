// SPDX-License-Identifier: MIT
#include "new_lunt.hpp"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <cstdio>

#include "keys.hpp"
#include "quoted.hpp"
#include "sound_failure_text.hpp"

namespace lunt::ui {
namespace {

// Builds the main window from Qt widgets and connects its keys to the transmitter. Four mode
// buttons stay visible above two panels that share one place, and SetMode shows the panel for the
// chosen mode. A key's handler passes its tag, where it has one, to the transmitter and hands the
// result to AfterSignal, which shows or hides the failure band and finishes a postponed close.
// Construction runs in a fixed order: panels and function keys first, then the generated buttons,
// then the first mode.
constexpr TColor kFormColour = 9289869;  // 0x8DC08D
constexpr TColor kLuntColour = 3037786;
constexpr TColor kSip1Colour = 8404992;
constexpr TColor kSip2Colour = 16512;
constexpr TColor kDtivColour = 8388672;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

QFont WindowFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  // Where "MS Sans Serif" is missing, Liberation Sans (Arial's widths) comes closest to its
  // widths: the bold number labels then fit in the 25 pixels left of their buttons.
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")});
  // A size in pixels keeps the text in step with the fixed pixel geometry of the controls.
  font.setPixelSize(11);
  return font;
}

// Sets up everything except the click handler, which the caller assigns. The position is relative
// to the parent.
TFreeButton* TForm1::MakeButton(QWidget* parent, int left, int top, int width, int height, int tag,
                                TColor draw, TColor back, const QString& caption) {
  auto* b = new TFreeButton(parent);
  b->setGeometry(left, top, width, height);
  b->SetTag(tag);
  b->SetDrawColor(draw);
  b->SetBackColor(back);
  b->SetCaption(caption);
  b->SetFont(CaptionFont(), clWhite);
  return b;
}

// Both panels and all eight function keys must exist before FormCreate runs, because
// UpdatePairButton dereferences the keys on each call and reads Panel2's colour for absent
// buttons.
TForm1::TForm1(WaveOutDevice& device, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      transmitter_(device) {
  setWindowTitle(QStringLiteral("ЛУНТ"));
  move(392, 311);
  setFixedSize(631, 347);
  setFont(WindowFont());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(kFormColour));
  pal.setColor(QPalette::WindowText, ToQColor(TFreeButton::ResolveSysColor(clWindowText)));
  setPalette(pal);
  setAutoFillBackground(true);

  // The tag is the mode itself: FreeButton4Click hands it straight to SetMode.
  const auto mode_button = [&](int left, int tag, TColor draw, const char* caption) {
    TFreeButton* b = MakeButton(this, left, 2, 155, 31, tag, draw, kFormColour, caption);
    b->onClick = [this](TFreeButton* s) { FreeButton4Click(s); };
    return b;
  };
  FreeButton1 = mode_button(2, 4, kLuntColour, "ЛУНТ");
  FreeButton2 = mode_button(159, 3, kSip1Colour, "СР-34 СИП-1");
  FreeButton3 = mode_button(316, 2, kSip2Colour, "СР-34 СИП-2");
  FreeButton4 = mode_button(473, 1, kDtivColour, "ДТИВ");

  Panel1 = new TPanel(this, clMoneyGreen);
  Panel1->setGeometry(3, 35, 624, 310);
  // Both panels start hidden in the same rectangle; SetMode makes one of them visible.
  Panel1->hide();
  FreeButton5 = MakeButton(Panel1, 8, 270, 295, 31, 0, clMaroon, 15790320, Q(CircularCaption(7)));
  FreeButton5->onClick = [this](TFreeButton* s) { FreeButton5Click(s); };
  FreeButton6 =
      MakeButton(Panel1, 320, 270, 295, 31, 0, clMaroon, 15790320, Q(CircularCaption(11)));
  FreeButton6->onClick = [this](TFreeButton* s) { FreeButton6Click(s); };
  Bevel1 = new TBevel(Panel1, TBevel::Shape::kBottomLine);
  Bevel1->setGeometry(7, 255, 609, 10);

  Panel2 = new TPanel(this, clMoneyGreen);
  Panel2->setGeometry(3, 35, 624, 310);
  Panel2->hide();
  Bevel2 = new TBevel(Panel2, TBevel::Shape::kBottomLine);
  Bevel2->setGeometry(7, 255, 609, 10);
  const auto function_key = [&](int left, int width, int tag, TColor draw) {
    TFreeButton* b = MakeButton(Panel2, left, 271, width, 31, tag, draw, clMoneyGreen,
                                Q(FunctionKeyCaption(tag)));
    b->onClick = [this](TFreeButton* s) { FreeButton12Click(s); };
    return b;
  };
  FreeButton12 = function_key(8, 105, 1, 130);
  FreeButton13 = function_key(120, 105, 2, 0x444444);
  FreeButton11 = function_key(241, 60, 3, 5197823);
  FreeButton10 = function_key(304, 60, 4, 4227072);
  FreeButton9 = function_key(366, 60, 5, 4194304);
  FreeButton7 = function_key(428, 60, 6, 1017855);
  FreeButton8 = function_key(504, 55, 7, 0x444444);
  FreeButton14 = function_key(565, 55, 8, 4194368);
  Bevel3 = new TBevel(Panel2, TBevel::Shape::kLeftLine);
  Bevel3->setGeometry(231, 264, 9, 42);
  Bevel4 = new TBevel(Panel2, TBevel::Shape::kLeftLine);
  Bevel4->setGeometry(494, 264, 9, 42);

  // The pump handles all pending events, user input included, so a click or a close request can be
  // handled while an earlier handler is still inside the transmitter.
  transmitter_.SetMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
  FormCreate();
  BuildSoundMessage();
}

void TForm1::BuildSoundMessage() {
  // The band between the last row of keys and the bottom keys, where only the bevel line runs;
  // clicks go through it to whatever lies beneath.
  SoundMessage = new QLabel(this);
  // In window coordinates. The band ends at y = 305, exactly where Panel1's bottom keys begin (35
  // + 270).
  SoundMessage->setGeometry(3, 291, 624, 14);
  SoundMessage->setAttribute(Qt::WA_TransparentForMouseEvents);
  SoundMessage->setAlignment(Qt::AlignCenter);
  QFont font = WindowFont();
  font.setBold(true);
  SoundMessage->setFont(font);
  // Without this the label would paint only its text and leave the panel showing behind it.
  SoundMessage->setAutoFillBackground(true);
  QPalette pal = SoundMessage->palette();
  pal.setColor(QPalette::Window, QColor(128, 0, 0));
  pal.setColor(QPalette::WindowText, Qt::white);
  SoundMessage->setPalette(pal);
  SoundMessage->hide();
  message_timer_ = new QTimer(this);
  message_timer_->setSingleShot(true);
  connect(message_timer_, &QTimer::timeout, SoundMessage, &QLabel::hide);
}

// The buttons must exist before SetMode, which updates all thirty pair buttons. It also relies on
// the transmitter starting in a mode other than 4: SetMode returns early for an unchanged mode,
// and both panels would stay hidden.
void TForm1::FormCreate() {
  BuildDtivGrid(Panel1);
  BuildPairButtons(Panel2);
  BuildPairLabels(Panel2);
  SetMode(4);
}

void TForm1::BuildDtivGrid(QWidget* panel) {
  // The cast is unchecked, so the argument must really be a TPanel; FormCreate passes Panel1.
  const TColor panel_colour = static_cast<TPanel*>(panel)->Color();
  for (int n = 1; n <= 11; ++n) {
    for (int m = 1; m <= 11; ++m) {
      auto* b = new TFreeButton(this);
      // Both indexes run from 1 to 11, so the array needs twelve places each way, with row and
      // column 0 unused.
      DtivButtons[n][m] = b;
      b->setParent(panel);
      b->setGeometry(55 * n - 47, 23 * m - 19, 55, 23);
      b->SetLightSize(0);
      b->Font().setBold(true);
      b->SetDrawDropShadow(false);
      // A zero-based cell number, which ButtonIVClick passes on: (2, 1) gives 11. The diagonal
      // branch resets it to 0.
      b->SetTag(11 * n + m - 12);
      if (n == m) {
        b->SetEnabled(false);
        b->SetDrawColor(panel_colour);
        b->SetTag(0);
        b->hide();
      } else {
        b->SetCaption(Q(GridCaption(n, m)));
        b->onClick = [this](TFreeButton* s) { ButtonIVClick(s); };
        b->SetDrawColor(n > 7 || m > 7 ? 16747660 : 231273);
        if ((n == 2 && m == 1) || m == n + 1) b->SetFontColor(clMaroon);
        b->SetShowHint(true);
        b->SetHint(Q(GridHint(n, m)));
        // Qt hides a widget when setParent moves it, so it has to be shown explicitly to appear
        // along with its panel.
        b->show();
      }
      b->SetBackColor(panel_colour);
    }
  }
}

void TForm1::BuildPairButtons(QWidget* panel) {
  for (int k = 1; k <= 30; ++k) {
    auto* b = new TFreeButton(this);
    PairButtons[k] = b;
    // The array entry has to be set first, because this call looks the button up there. The
    // setParent below hides the button again; the update from SetMode shows those that have a
    // caption.
    UpdatePairButton(k);
    b->setParent(panel);
    b->setGeometry((k - 1) % 5 * 123 + 37, (k - 1) / 5 * 43 + 6, 90, 35);
    b->SetLightSize(0);
    b->Font().setBold(true);
    b->SetDrawDropShadow(false);
    // The tag is the button's own number k, 1 to 30, which ButtonLUNTClick passes to the
    // transmitter.
    b->SetTag(k);
    b->SetBackColor(static_cast<TPanel*>(panel)->Color());
  }
}

void TForm1::BuildPairLabels(QWidget* panel) {
  for (int k = 1; k <= 30; ++k) {
    auto* label = new QLabel(panel);
    PairLabels[k] = label;
    label->setGeometry((k - 1) % 5 * 123 + 12, (k - 1) / 5 * 43 + 12, 90, 35);
    QFont font = panel->font();
    font.setBold(true);
    font.setPixelSize(21);  // 16 points at 96 pixels per inch
    label->setFont(font);
    label->setText(QString::number(k));
    // This replaces the 90 by 35 size set above; only the top-left corner of that geometry remains
    // in effect.
    label->adjustSize();  // the label shrinks to its number
    label->show();
  }
}

// Brings one pair button in line with the transmitter's current mode, so the transmitter must have
// been switched before the call. Index must be 1 to 30 and its array entry already filled.
void TForm1::UpdatePairButton(std::int32_t index) {
  const std::array<TFreeButton*, 8> function_keys = {FreeButton7,  FreeButton8,  FreeButton9,
                                                     FreeButton10, FreeButton11, FreeButton12,
                                                     FreeButton13, FreeButton14};
  for (TFreeButton* key : function_keys) key->SetShowHint(true);
  const std::int32_t mode = transmitter_.Mode();
  // In any other mode, such as 1, the button keeps its last caption and state. That does no harm
  // while Panel2 is hidden, since the next switch to another mode updates all thirty.
  if (mode < 2 || mode > 4) return;
  TFreeButton* b = PairButtons[static_cast<std::size_t>(index)];
  const TColor colour = mode == 2 ? kSip2Colour : mode == 3 ? kSip1Colour : kLuntColour;
  const std::string caption = CodeButtonCaption(mode, index);
  if (caption.empty()) {
    b->SetCaption(QString());
    b->SetDrawColor(Panel2->Color());
    b->SetEnabled(false);
    b->SetShowHint(false);
    b->hide();
  } else {
    b->SetCaption(Q(caption));
    // Assigned here, so a button gets its handler the first time a mode gives it a caption.
    b->onClick = [this](TFreeButton* s) { ButtonLUNTClick(s); };
    b->SetDrawColor(colour);
    b->SetEnabled(true);
    b->SetShowHint(true);
    b->SetHint(Q(CodeButtonHint(mode, index)));
    b->show();
  }
  // These hints depend on the mode and the key's tag, not on index, so repeated calls within one
  // mode give the same result.
  for (TFreeButton* key : function_keys) key->SetHint(Q(FunctionKeyHint(mode, key->Tag())));
  FreeButton13->setVisible(mode != 4);  // "Прием" has no signal in mode 4
}

void TForm1::SetMode(std::int32_t mode) {
  if (mode == transmitter_.Mode()) return;
  // This comes before the updates below because UpdatePairButton reads the mode back from the
  // transmitter.
  transmitter_.SetMode(mode);  // also applies the mode's timing
  Panel1->setVisible(mode == 1);
  Panel2->setVisible(mode != 1);
  if (mode != 1) {
    for (int k = 1; k <= 30; ++k) UpdatePairButton(k);
  }
}

// Runs after each send. A played signal clears the band, an open or device failure shows it and
// writes a line to stderr, and any other result leaves it as it was.
void TForm1::AfterSignal(SendResult result) {
  if (result == SendResult::kPlayed) {
    SoundMessage->hide();
  } else if (result == SendResult::kOpenFailed || result == SendResult::kDeviceFailed) {
    const WaveOutDevice& device = transmitter_.Player().Device();
    const QString text = SoundFailureText(result, device.DeviceName(), device.LastProblem());
    SoundMessage->setText(text);
    SoundMessage->raise();
    SoundMessage->show();
    // Starting a timer that is already running restarts it, so a second failure gets the full
    // display time.
    message_timer_->start(kMessageTimeMs);
    const std::string details = device.LastError();
    std::fprintf(stderr, "lunt: %s%s\n", text.toStdString().c_str(),
                 details.empty() ? "" : (" (" + WithControlsEscaped(details) + ")").c_str());
  }
  // Carries out a close that closeEvent refused earlier. With Playing() now false, the new close
  // event is accepted.
  if (close_when_done_ && !transmitter_.Playing()) close();
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  if (device_choice_ == nullptr) return QWidget::contextMenuEvent(event);
  // popup() returns without waiting for a choice, so the menu has to outlive this handler.
  device_choice_->BuildMenu(this)->popup(event->globalPos());
}

void TForm1::FreeButton4Click(TFreeButton* sender) {
  SetMode(sender->Tag());
}

void TForm1::ButtonIVClick(TFreeButton* sender) {
  AfterSignal(transmitter_.ButtonIVClick(sender->Tag()));
}

void TForm1::ButtonLUNTClick(TFreeButton* sender) {
  AfterSignal(transmitter_.ButtonLUNTClick(sender->Tag()));
}

void TForm1::FreeButton5Click(TFreeButton*) {
  AfterSignal(transmitter_.FreeButton5Click());
}

void TForm1::FreeButton6Click(TFreeButton*) {
  AfterSignal(transmitter_.FreeButton6Click());
}

void TForm1::FreeButton12Click(TFreeButton* sender) {
  AfterSignal(transmitter_.FreeButton12Click(sender->Tag()));
}

// A close request arriving during a signal is ignored but remembered in close_when_done_. Once the
// transmitter call returns, its handler reaches AfterSignal, which calls close() again.
void TForm1::closeEvent(QCloseEvent* event) {
  // A signal still playing is heard to its end; the window closes right after it.
  if (transmitter_.Playing()) {
    close_when_done_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace lunt::ui
