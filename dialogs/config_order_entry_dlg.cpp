/*
 * Edits an order entry defaults record through a set of combo boxes and one check box. The
 * constructor builds the controls, fills the market list and only then shows the record, because a
 * text can select an item only once the item exists. The record is held by reference and written
 * in one place, on OK, so Cancel needs no undo. ShowText and ShownText are the two directions
 * between a record text and a box, and both treat boxes with and without an edit differently.
 */
#include "dialogs/config_order_entry_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "ui/combo_search.h"

namespace {

const QString kOmittedDestination = QStringLiteral("SDOT");

// Builds 29 items: Position, 1 to 10, 20 to 100 by tens and 200 to 1000 by hundreds. The rising
// order matters to the prefix search in ShowText: 1 must come before 10, and 10 before 100, or a
// stored "1" would select a longer number.
QStringList QuantityRuleItems() {
  QStringList items{QStringLiteral("Position")};
  for (int n = 1; n <= 10; ++n) items << QString::number(n);
  for (int n = 20; n <= 100; n += 10) items << QString::number(n);
  for (int n = 200; n <= 1000; n += 100) items << QString::number(n);
  return items;
}

QComboBox* NewBox(QWidget* parent, const QString& name, bool withEdit, const QStringList& items) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->setEditable(withEdit);
  if (withEdit) {
    // Typed text stays as typed: no completion, and it never becomes an item.
    box->setCompleter(nullptr);
    box->setInsertPolicy(QComboBox::NoInsert);
  }
  box->addItems(items);
  // Filling an empty box makes Qt select its first item. Clearing the selection keeps an unset
  // default from looking like a chosen one.
  box->setCurrentIndex(-1);
  return box;
}

// The first item that begins with the text, ignoring case; -1 when none does.
// An empty text matches no item, so an empty setting stays empty.
int FindItemByPrefix(const QComboBox& box, const QString& prefix) {
  return prefix.isEmpty() ? -1 : platform::ui::FindPrefixNoCase(box, prefix);
}

// Shows a record text in a box: the first item beginning with it is
// selected; a box with an edit shows the text itself when no item matches.
void ShowText(QComboBox& box, const QString& text) {
  const int index = FindItemByPrefix(box, text);
  // This must come before setEditText: selecting index -1 also clears the edit, which would wipe a
  // text set earlier.
  box.setCurrentIndex(index);
  if (index < 0 && box.isEditable()) box.setEditText(text);
}

// The text a box shows: the selected item of a list (empty when none), the
// edit's text of a box with an edit.
QString ShownText(const QComboBox& box) {
  // In a box with an edit the typed text counts, even when it matches no item and the index is -1.
  if (box.isEditable()) return box.currentText();
  return box.currentIndex() < 0 ? QString() : box.itemText(box.currentIndex());
}

}  // namespace

const QStringList CConfigOrderEntryDlg::kPriceRules{
    QStringLiteral("Hit Bid/Ask"),         QStringLiteral("Join Bid/Ask"),
    QStringLiteral("$.05 Beyond Bid/Ask"), QStringLiteral("$.10 Beyond Bid/Ask"),
    QStringLiteral("$.25 Beyond Bid/Ask"), QStringLiteral("MKT")};
const QStringList CConfigOrderEntryDlg::kStopRules{
    QStringLiteral("Limit Price"),         QStringLiteral("Hit Bid/Ask"),
    QStringLiteral("Join Bid/Ask"),        QStringLiteral("$.05 Beyond Bid/Ask"),
    QStringLiteral("$.10 Beyond Bid/Ask"), QStringLiteral("$.25 Beyond Bid/Ask")};
// The initializer runs during static initialization, so QuantityRuleItems must not depend on
// static objects of other source files.
const QStringList CConfigOrderEntryDlg::kQuantityRules = QuantityRuleItems();
const QStringList CConfigOrderEntryDlg::kTimesInForce{
    QStringLiteral("10 Secs"), QStringLiteral("1 Minute"), QStringLiteral("1 Hour"),
    QStringLiteral("Day")};
const QStringList CConfigOrderEntryDlg::kAccountTypes{QStringLiteral("Margin"),
                                                      QStringLiteral("Cash")};
const QStringList CConfigOrderEntryDlg::kSolicitedMarks{QStringLiteral("Yes"),
                                                        QStringLiteral("No")};

CConfigOrderEntryDlg::CConfigOrderEntryDlg(OrderEntryDefaults& defaults,
                                           const QStringList& equityDestinations,
                                           QWidget* parent)
    : CQordDialog(parent, QStringLiteral("Configure Order Entry"), QSize(200, 201)),
      defaults_(defaults),
      equityDestinations_(equityDestinations) {
  // The order is fixed: ShowRecord needs the boxes and the market items to be there already.
  BuildControls();
  FillMarketBox();
  ShowRecord();
  ApplyTemplateSize();
}

void CConfigOrderEntryDlg::BuildControls() {
  priceBox_ = NewBox(this, QStringLiteral("priceBox"), false, kPriceRules);
  stopBox_ = NewBox(this, QStringLiteral("stopBox"), false, kStopRules);
  quantityBox_ = NewBox(this, QStringLiteral("quantityBox"), true, kQuantityRules);
  timeInForceBox_ = NewBox(this, QStringLiteral("timeInForceBox"), false, kTimesInForce);
  // Starts empty because its items come from the caller's destinations in FillMarketBox.
  marketBox_ = NewBox(this, QStringLiteral("marketBox"), false, {});
  visibleBox_ = NewBox(this, QStringLiteral("visibleBox"), true, {});
  accountTypeBox_ = NewBox(this, QStringLiteral("accountTypeBox"), true, kAccountTypes);
  solicitedBox_ = NewBox(this, QStringLiteral("solicitedBox"), true, kSolicitedMarks);
  nyseCheck_ = new QCheckBox(QStringLiteral("Default Market/Pref NYSE for Listed Securities"), this);
  nyseCheck_->setObjectName(QStringLiteral("nyseCheck"));

  auto* group = new QGroupBox(QStringLiteral("When a Position is Clicked or a Symbol is Entered"), this);
  group->setObjectName(QStringLiteral("defaultsGroup"));
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Price"), priceBox_);
  fields->addRow(QStringLiteral("Stop Price"), stopBox_);
  fields->addRow(QStringLiteral("Quantity"), quantityBox_);
  fields->addRow(QStringLiteral("TIF"), timeInForceBox_);
  fields->addRow(QStringLiteral("Market"), marketBox_);
  fields->addRow(QStringLiteral("Visible"), visibleBox_);
  fields->addRow(QStringLiteral("Acct Type"), accountTypeBox_);
  fields->addRow(QStringLiteral("Solicited"), solicitedBox_);
  auto* groupLayout = new QVBoxLayout(group);
  // The boxes were created as children of the dialog; putting their layout into the group's layout
  // makes the group their parent.
  groupLayout->addLayout(fields);
  groupLayout->addWidget(nyseCheck_);

  QDialogButtonBox* buttons = NewOkCancelButtons();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
}

void CConfigOrderEntryDlg::FillMarketBox() {
  for (const QString& destination : equityDestinations_) {
    // The comparison is exact and case-sensitive, so only this spelling is left out.
    if (destination != kOmittedDestination) marketBox_->addItem(destination);
  }
  // The first addItem selected item 0; the selection is cleared again so that only ShowRecord
  // decides what is shown.
  marketBox_->setCurrentIndex(-1);
}

void CConfigOrderEntryDlg::ShowRecord() {
  ShowText(*priceBox_, defaults_.priceRule);
  ShowText(*stopBox_, defaults_.stopRule);
  ShowText(*quantityBox_, defaults_.quantityRule);
  ShowText(*timeInForceBox_, defaults_.timeInForce);
  ShowText(*marketBox_, defaults_.market);
  ShowText(*visibleBox_, defaults_.visible);
  ShowText(*accountTypeBox_, defaults_.accountType);
  ShowText(*solicitedBox_, defaults_.solicited);
  // Any nonzero value checks the box, and OK writes back exactly 1 or 0, so a stored 5 becomes 1.
  nyseCheck_->setChecked(defaults_.nyseForListed != 0);
}

void CConfigOrderEntryDlg::CopyControlsToRecord() {
  defaults_.priceRule = ShownText(*priceBox_);
  defaults_.stopRule = ShownText(*stopBox_);
  defaults_.quantityRule = ShownText(*quantityBox_);
  defaults_.timeInForce = ShownText(*timeInForceBox_);
  defaults_.market = ShownText(*marketBox_);
  defaults_.visible = ShownText(*visibleBox_);
  defaults_.accountType = ShownText(*accountTypeBox_);
  defaults_.solicited = ShownText(*solicitedBox_);
  defaults_.nyseForListed = nyseCheck_->isChecked() ? 1 : 0;
}

void CConfigOrderEntryDlg::accept() {
  // The record is filled before the base class ends the dialog, so a caller that sees kIdOk finds
  // the new values in it.
  CopyControlsToRecord();
  CQordDialog::accept();
}
