// The progress window of a conversion run: a progress bar and a CANCEL button.
#include "ShowProgress.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "WindowFont.h"

namespace korvane {

// The window is top-level (Qt::Window) even when given a parent. The bar and the button are its Qt
// children, made in the initializer list so that the const pointer members are set before the body
// configures them.
TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Window),
      ProgressBar1(new QProgressBar(this)),
      Button1(new QPushButton(this)) {
  setObjectName("Form2");
  setWindowTitle("Form2");
  setFont(WindowFont());

  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 200);
  ProgressBar1->setValue(0);
  ProgressBar1->setMinimumWidth(254);

  Button1->setObjectName("Button1");
  Button1->setText("CANCEL");
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);

  // The stretches on both sides centre the button. The stretches above and below in the column
  // centre the bar and button vertically.
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch();
  buttonRow->addWidget(Button1);
  buttonRow->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(13, 13, 13, 13);
  layout->addStretch();
  layout->addWidget(ProgressBar1);
  layout->addSpacing(20);
  layout->addLayout(buttonRow);
  layout->addStretch();

  resize(352, 194);
  move(288, 303);
}

// Only sets the flag. Nothing here clears it, so once CANCEL is clicked, Canceled stays true for
// the life of this window.
void TForm2::Button1Click() { m_Canceled = true; }

}  // namespace korvane
