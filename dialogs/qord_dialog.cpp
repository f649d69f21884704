/*
 * Gives the dialogs a size that follows the font, a single placement on screen and a modal run. A
 * derived constructor passes its caption and template size, builds its layout and then calls
 * ApplyTemplateSize. DoModal runs OnInitDialog before the modal loop, and only the first show
 * moves the window.
 */
#include "dialogs/qord_dialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLayout>
#include <QPushButton>
#include <QScreen>

#include "ui/message_box.h"

#include <algorithm>

namespace {

// The average character width is measured over the 52 Latin letters,
// rounded to the nearest pixel.
int AverageCharWidth(const QFontMetrics& metrics) {
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Halving after adding 1 rounds to nearest: a width of 390 is 7.5 per letter, and 390 / 26 = 15,
  // (15 + 1) / 2 = 8.
  return (width / 26 + 1) / 2;
}

}  // namespace

QSize DialogUnitsToPixels(QSize dialogUnits, const QFont& font) {
  const QFontMetrics metrics(font);
  const int baseX = AverageCharWidth(metrics);
  const int baseY = metrics.height();
  // Multiplying first keeps precision: 170 units at a base of 7 give 1190 / 4 = 297, while
  // dividing first would give 294.
  return {dialogUnits.width() * baseX / 4, dialogUnits.height() * baseY / 8};
}

CQordDialog::CQordDialog(QWidget* parent, const QString& caption, QSize templateDialogUnits)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                  Qt::MSWindowsFixedSizeDialogHint),
      templateDialogUnits_(templateDialogUnits) {
  // Set before any sizing, because ApplyTemplateSize measures this font.
  setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  setWindowTitle(caption);
  setModal(true);
}

void CQordDialog::ApplyTemplateSize() {
  QSize size = DialogUnitsToPixels(templateDialogUnits_, font());
  if (layout() != nullptr) {
    layout()->activate();
    // Width and height grow independently, each to the larger of the two.
    size = size.expandedTo(layout()->minimumSize());
  }
  setFixedSize(size);
}

void CQordDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (placed_) return;
  placed_ = true;
  const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frame includes the caption bar, so centring and clamping cover the whole window.
  QRect place = frameGeometry();
  place.moveCenter(owner != nullptr ? owner->frameGeometry().center() : area.center());
  // Kept whole on the screen where it can be.
  place.moveLeft(std::max(area.left(), std::min(place.left(), area.right() - place.width())));
  // The outer max lets the top edge win when the dialog is taller than the screen, which keeps the
  // caption in view.
  place.moveTop(std::max(area.top(), std::min(place.top(), area.bottom() - place.height())));
  move(place.topLeft());
}

int CQordDialog::DoModal() {
  OnInitDialog();
  return platform::ui::RunModal(*this);
}

QDialogButtonBox* CQordDialog::NewOkCancelButtons() {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  return buttons;
}
