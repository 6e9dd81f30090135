// SPDX-License-Identifier: MIT
#include "new_lunt.hpp"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>

#include "form_behaviour.hpp"
#include "keys.hpp"

namespace lunt::ui {
namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

void Place(QWidget& widget, const form::Box& box) {
  widget.setGeometry(box.left, box.top, box.width, box.height);
}

}  // namespace

QFont WindowFont() {
  return ToQFont(form::WindowFont());
}

TFreeButton* TForm1::MakeButton(QWidget* parent, const form::Box& box, int tag, TColor draw,
                                TColor back, const QString& caption) {
  auto* b = new TFreeButton(parent);
  Place(*b, box);
  b->SetTag(tag);
  b->SetDrawColor(draw);
  b->SetBackColor(back);
  b->SetCaption(caption);
  b->SetFont(CaptionFont(), clWhite);
  return b;
}

TForm1::TForm1(WaveOutDevice& device, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      FormBehaviour(device) {
  setWindowTitle(Q(form::kTitle));
  move(form::kWindowBox.left, form::kWindowBox.top);
  setFixedSize(form::kWindowBox.width, form::kWindowBox.height);
  setFont(WindowFont());
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(form::kFormColour));
  pal.setColor(QPalette::WindowText, ToQColor(TFreeButton::ResolveSysColor(clWindowText)));
  setPalette(pal);
  setAutoFillBackground(true);

  const std::array<TFreeButton**, 15> buttons = {
      nullptr,       &FreeButton1,  &FreeButton2,  &FreeButton3,  &FreeButton4,
      &FreeButton5,  &FreeButton6,  &FreeButton7,  &FreeButton8,  &FreeButton9,
      &FreeButton10, &FreeButton11, &FreeButton12, &FreeButton13, &FreeButton14};
  const std::array<TBevel**, 5> bevels = {nullptr, &Bevel1, &Bevel2, &Bevel3, &Bevel4};
  // In the form's order: the window's buttons, then each panel with its buttons and bevels.
  for (const form::Parent parent :
       {form::Parent::kWindow, form::Parent::kPanel1, form::Parent::kPanel2}) {
    QWidget* owner = this;
    if (parent != form::Parent::kWindow) {
      auto* panel = new TPanel(this, form::kPanelColour);
      Place(*panel, form::kPanelBox);
      panel->hide();
      (parent == form::Parent::kPanel1 ? Panel1 : Panel2) = panel;
      owner = panel;
    }
    for (const form::FormButton& entry : form::FormButtons()) {
      if (entry.parent != parent) continue;
      TFreeButton* b =
          MakeButton(owner, entry.box, entry.tag, entry.draw, entry.back, Q(entry.caption));
      b->onClick = behaviour::ClickHandler<TNotifyEvent>(*this, entry.on_click);
      *buttons[static_cast<std::size_t>(entry.number)] = b;
    }
    for (const form::FormBevel& entry : form::FormBevels()) {
      if (entry.parent != parent) continue;
      auto* bevel = new TBevel(owner, entry.shape);
      Place(*bevel, entry.box);
      *bevels[static_cast<std::size_t>(entry.number)] = bevel;
    }
  }

  transmitter_.SetMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
  FormCreate();
  BuildSoundMessage();
}

void TForm1::BuildSoundMessage() {
  // The band between the last row of keys and the bottom keys, where only the bevel line runs;
  // clicks go through it to whatever lies beneath.
  SoundMessage = new QLabel(this);
  Place(*SoundMessage, form::kSoundMessageBox);
  SoundMessage->setAttribute(Qt::WA_TransparentForMouseEvents);
  SoundMessage->setAlignment(Qt::AlignCenter);
  QFont font = WindowFont();
  font.setBold(true);
  SoundMessage->setFont(font);
  SoundMessage->setAutoFillBackground(true);
  QPalette pal = SoundMessage->palette();
  pal.setColor(QPalette::Window, ToQColor(form::kSoundMessageColour));
  pal.setColor(QPalette::WindowText, ToQColor(form::kSoundMessageTextColour));
  SoundMessage->setPalette(pal);
  SoundMessage->hide();
  message_timer_ = new QTimer(this);
  message_timer_->setSingleShot(true);
  connect(message_timer_, &QTimer::timeout, SoundMessage, &QLabel::hide);
}

void TForm1::FormCreate() {
  BuildDtivGrid(Panel1);
  BuildPairButtons(Panel2);
  BuildPairLabels(Panel2);
  SetMode(form::kFirstMode);
}

void TForm1::BuildDtivGrid(QWidget* panel) {
  const TColor panel_colour = static_cast<TPanel*>(panel)->Color();
  for (int n = 1; n <= 11; ++n) {
    for (int m = 1; m <= 11; ++m) {
      const form::GridButton entry = form::GridButtonOf(n, m, panel_colour);
      auto* b = new TFreeButton(this);
      DtivButtons[n][m] = b;
      b->setParent(panel);
      Place(*b, entry.box);
      b->Font().setBold(true);
      behaviour::SetUpGridButton(*this, *b, entry, panel_colour);
    }
  }
}

void TForm1::BuildPairButtons(QWidget* panel) {
  for (int k = 1; k <= 30; ++k) {
    auto* b = new TFreeButton(this);
    PairButtons[k] = b;
    behaviour::UpdatePairButton(*this, k);
    b->setParent(panel);
    Place(*b, form::PairButtonBox(k));
    b->SetLightSize(0);
    b->Font().setBold(true);
    b->SetDrawDropShadow(false);
    b->SetTag(k);
    b->SetBackColor(static_cast<TPanel*>(panel)->Color());
  }
}

void TForm1::BuildPairLabels(QWidget* panel) {
  for (int k = 1; k <= 30; ++k) {
    auto* label = new QLabel(panel);
    PairLabels[k] = label;
    Place(*label, form::PairLabelBox(k));
    label->setFont(ToQFont(form::LabelFont()));
    label->setText(QString::number(k));
    label->adjustSize();  // the label shrinks to its number
    label->show();
  }
}

void TForm1::ShowSoundMessage(const std::string& text) {
  SoundMessage->setText(Q(text));
  SoundMessage->raise();
  SoundMessage->show();
  message_timer_->start(form::kMessageTimeMs);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  if (Choice() == nullptr) return QWidget::contextMenuEvent(event);
  BuildDeviceMenu(*Choice(), this)->popup(event->globalPos());
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (MayClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace lunt::ui
