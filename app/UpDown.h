// A spinner bound to a text box: its arrows step the whole number in the box by one.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace korvane {

// Steps the number in its text box within Min..Max. The box keeps any text the user types;
// a step starts from the box's number when it holds one, otherwise from the last position,
// and writes the new number into the box (which then reports its change as typing would).
// The Up and Down keys in the box step it too.
class TUpDown : public QWidget {
  Q_OBJECT
public:
  TUpDown(QLineEdit& associate, QWidget* parent);

  int Min() const { return m_Min; }
  int Max() const { return m_Max; }
  int Position() const { return m_Position; }
  void SetMin(int value);
  // The box's text is left as it is.
  void SetMax(int value);
  void SetPosition(int value);
  // One step up (+1) or down (-1).
  void Step(int delta);

  // As high as its text box.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QLineEdit& m_Associate;
  QToolButton* m_Up;
  QToolButton* m_Down;
  int m_Min = 1;
  int m_Max = 100;
  int m_Position = 1;
};

}  // namespace korvane
