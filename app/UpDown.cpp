// A spinner bound to a text box: its arrows step the whole number in the box by one.
#include "UpDown.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "NumberText.h"

namespace korvane {

// The buttons are created as children of this widget, so Qt deletes them with it; each button's
// lambda keeps its own copy of the step, +1 or -1.
TUpDown::TUpDown(QLineEdit& associate, QWidget* parent)
    : QWidget(parent),
      m_Associate(associate),
      m_Up(new QToolButton(this)),
      m_Down(new QToolButton(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Both arrows share this one setup loop; only the arrow, the accessible name and the step passed
  // to Step differ.
  const struct {
    QToolButton* Button;
    Qt::ArrowType Arrow;
    const char* Name;
    int Delta;
  } arrows[] = {{m_Up, Qt::UpArrow, "Step up", 1}, {m_Down, Qt::DownArrow, "Step down", -1}};
  for (const auto& arrow : arrows) {
    arrow.Button->setArrowType(arrow.Arrow);
    // With auto-repeat, holding an arrow down keeps sending clicked, so the number goes on
    // stepping until the button is released.
    arrow.Button->setAutoRepeat(true);
    // Clicking the arrows leaves the keyboard focus where it is.
    arrow.Button->setFocusPolicy(Qt::NoFocus);
    arrow.Button->setAccessibleName(tr(arrow.Name));
    // An ignored vertical policy lets the layout split the spinner's height between the two
    // buttons, whatever height each would ask for.
    arrow.Button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    arrow.Button->setFixedWidth(16);
    layout->addWidget(arrow.Button);
    const int delta = arrow.Delta;
    connect(arrow.Button, &QToolButton::clicked, this, [this, delta] { Step(delta); });
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Key presses in the box reach eventFilter first, which lets the Up and Down keys step the
  // number.
  m_Associate.installEventFilter(this);
}

// The width is the buttons' fixed 16 pixels, and the height follows the text box.
QSize TUpDown::sizeHint() const { return {m_Up->width(), m_Associate.sizeHint().height()}; }

// A new Min above Max raises Max to match: with 1..100, SetMin(150) makes the range 150..150 and
// the position 150.
void TUpDown::SetMin(int value) {
  m_Min = value;
  m_Max = std::max(m_Max, m_Min);
  m_Position = std::clamp(m_Position, m_Min, m_Max);
}

void TUpDown::SetMax(int value) {
  m_Max = value;
  m_Min = std::min(m_Min, m_Max);
  m_Position = std::clamp(m_Position, m_Min, m_Max);
}

void TUpDown::SetPosition(int value) { m_Position = std::clamp(value, m_Min, m_Max); }

void TUpDown::Step(int delta) {
  // Text that is not a whole number falls back to the last position; the sum and the clamp are
  // done in long long before narrowing to int. With 1..100, "100" and +1 give 101, clamped to 100;
  // "abc" with position 7 and -1 gives 6.
  const long long from = ReadWholeNumberText(m_Associate.text().toStdString()).value_or(m_Position);
  m_Position = static_cast<int>(std::clamp<long long>(from + delta, m_Min, m_Max));
  m_Associate.setText(QString::number(m_Position));
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event) {
  // Only Up and Down key presses in the box are taken, and only while the spinner is enabled and
  // the box can be edited; returning true keeps the box from seeing them.
  if (watched == &m_Associate && event->type() == QEvent::KeyPress && isEnabled() &&
      !m_Associate.isReadOnly()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvane
