// SPDX-License-Identifier: MIT
#include "new_lunt.hpp"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include "form_behaviour.hpp"
#include "keys.hpp"

namespace lunt::ui {
namespace {

// Builds the main window from the form tables and handles its keyboard, context menu and closing.
// The constructor makes the panels, buttons and bevels, then FormCreate fills the panels with the
// button grid, the pair buttons and their labels and sets the first mode. ModeKeys lists the
// usable buttons of the current mode in a fixed order, and the focus is an index into that list.
// Arrow keys move the index, PlaceFocusMark draws it, and Space or Enter activates the button it
// points to.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

void Place(QWidget& widget, const form::Box& box) {
  widget.setGeometry(box.left, box.top, box.width, box.height);
}

// The keyboard's focus: a dotted frame inside the focused key; clicks go through it.
class FocusMark : public QWidget {
 public:
  explicit FocusMark(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt would otherwise show the mark together with the window; it stays hidden until
    // PlaceFocusMark finds a focused key.
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(ToQColor(clWhite), 1, Qt::DotLine));
    // An outline drawn with a 1-pixel pen reaches one pixel past the rectangle's size. Shrunk by
    // 1, the frame of a 75 x 23 mark covers pixels 0 to 74 and 0 to 22 and is not cut off.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// How far the focus frame lies inside the key's edges: within its face, clear of the rim.
constexpr int kFocusInset = 4;

std::optional<Arrow> ArrowOf(int key) {
  switch (key) {
    case Qt::Key_Left:
      return Arrow::kLeft;
    case Qt::Key_Right:
      return Arrow::kRight;
    case Qt::Key_Up:
      return Arrow::kUp;
    case Qt::Key_Down:
      return Arrow::kDown;
    default:
      return std::nullopt;
  }
}

// The number of a function key F1..F4 or a digit key 1..4; 0 for any other key.
int KeyNumber(int key) {
  // Qt numbers these keys consecutively, so F3 gives Key_F3 - Key_F1 + 1 = 3.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F4) return key - Qt::Key_F1 + 1;
  if (key >= Qt::Key_1 && key <= Qt::Key_4) return key - Qt::Key_1 + 1;
  return 0;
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
  // A key's hint shows whenever the pointer rests on it, also while another window has the focus.
  setAttribute(Qt::WA_AlwaysShowToolTips);

  // The form's own number is the index, so slot 0 stays null and a table entry must be numbered 1
  // to 14; for bevels the range is 1 to 4.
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
      // Both panels take the same box and would cover each other, so each starts hidden.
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

  // Whenever the transmitter calls this pump, waiting events run inside that call, clicks and key
  // presses included, so the handlers here can be entered again before an earlier one has
  // returned.
  transmitter_.SetMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
  // Needs both panels from the loop above. The focus mark is made later, which is why
  // PlaceFocusMark checks for null.
  FormCreate();
  BuildSoundMessage();
  focus_mark_ = new FocusMark(this);
  // Lets the window itself take the keyboard focus, by Tab or click, so that keyPressEvent
  // receives the keys.
  setFocusPolicy(Qt::StrongFocus);
}

void TForm1::BuildSoundMessage() {
  SoundMessage = new TStatusBand(this);
  Place(*SoundMessage, form::kSoundMessageBox);
}

void TForm1::FormCreate() {
  BuildDtivGrid(Panel1);
  BuildPairButtons(Panel2);
  BuildPairLabels(Panel2);
  // Set last, because the keys of a mode are gathered from the buttons made above.
  SetMode(form::kFirstMode);
}

void TForm1::BuildDtivGrid(QWidget* panel) {
  const TColor panel_colour = static_cast<TPanel*>(panel)->Color();
  // Both indexes run from 1 to 11, giving 121 buttons; row and column 0 of DtivButtons are not
  // filled here.
  for (int n = 1; n <= 11; ++n) {
    for (int m = 1; m <= 11; ++m) {
      const form::GridButton entry = form::GridButtonOf(n, m, panel_colour);
      auto* b = new TFreeButton(this);
      DtivButtons[n][m] = b;
      // Qt moves a widget to (0, 0) of its new parent, so the placing has to come after this.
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
    // The button is stored in PairButtons first, as this call is handed just the form and the
    // number k.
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
    // The label is marked as shown but appears on screen only along with its panel.
    label->show();
  }
}

std::vector<TFreeButton*> TForm1::ModeKeys() const {
  std::vector<TFreeButton*> keys;
  const auto add = [&](TFreeButton* b) {
    // isVisibleTo asks whether the button would show once the window does. The list is therefore
    // right before the window is first shown, and buttons in a hidden panel drop out.
    if (b != nullptr && b->isVisibleTo(this) && b->isEnabled()) keys.push_back(b);
  };
  if (Mode() == 1) {
    // The first index runs fastest: with every button usable, DtivButtons[3][2] lands at 11 + 2 =
    // 13. Changing this order changes which key a focus index means.
    for (int m = 1; m <= 11; ++m) {
      for (int n = 1; n <= 11; ++n) add(DtivButtons[n][m]);
    }
    add(FreeButton5);
    add(FreeButton6);
  } else {
    // Any mode other than 1 gets this set.
    for (int k = 1; k <= 30; ++k) add(PairButtons[k]);
    for (TFreeButton* b : {FreeButton7, FreeButton8, FreeButton9, FreeButton10, FreeButton11,
                           FreeButton12, FreeButton13, FreeButton14}) {
      add(b);
    }
  }
  return keys;
}

TFreeButton* TForm1::FocusedKey() const {
  if (!focus_.Shown()) return nullptr;
  const std::vector<TFreeButton*> keys = ModeKeys();
  // Keys may have been hidden or disabled since the index was set, which shortens the list; an
  // index past its end counts as no focus.
  return focus_.Index() < keys.size() ? keys[focus_.Index()] : nullptr;
}

void TForm1::ModeShown() {
  focus_.Reset(ModeKeys().size());
  PlaceFocusMark();
}

void TForm1::PlaceFocusMark() {
  if (focus_mark_ == nullptr) return;
  TFreeButton* key = FocusedKey();
  if (key == nullptr) return focus_mark_->hide();
  // A key may sit inside a panel, while the mark is a child of the window, so the position is
  // converted to window coordinates.
  const QRect box(key->mapTo(this, QPoint(0, 0)), key->size());
  // Taking 4 pixels off each side turns an 83 x 31 key into a 75 x 23 frame.
  focus_mark_->setGeometry(box.adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset));
  focus_mark_->raise();
  focus_mark_->show();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Digits on the numeric keypad carry Qt::KeypadModifier, so they do not count as unmodified and
  // go on to the code below.
  if (const int number = KeyNumber(event->key()); number != 0 && event->modifiers() == 0) {
    if (const std::optional<std::int32_t> mode = ModeOfKeyNumber(number)) SetMode(*mode);
    return;
  }
  if (const std::optional<Arrow> arrow = ArrowOf(event->key())) {
    // The boxes follow the order of ModeKeys, so the index that Move works with means the same key
    // in FocusedKey.
    std::vector<form::Box> boxes;
    for (const TFreeButton* key : ModeKeys()) {
      const QPoint at = key->mapTo(this, QPoint(0, 0));
      boxes.push_back({at.x(), at.y(), key->width(), key->height()});
    }
    focus_.Move(boxes, *arrow);
    return PlaceFocusMark();
  }
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // With no focused key the press is still used up and does not reach QWidget.
      if (TFreeButton* key = FocusedKey()) key->Activate();
      return;
    default:
      return QWidget::keyPressEvent(event);
  }
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  if (Choice() == nullptr) return QWidget::contextMenuEvent(event);
  // popup() returns at once and the menu stays open after this call; it deletes itself when
  // closed.
  BuildDeviceMenu(*Choice(), this)->popup(event->globalPos());
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (MayClose()) {
    event->accept();
  } else {
    // An ignored close event leaves the window open, and nothing here tries the close again.
    event->ignore();
  }
}

}  // namespace lunt::ui
