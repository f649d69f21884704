// The main window's controls and their layout. Every control, caption and
// label of the window's template is here, in the template's places: the
// customer and buying power figures at the top left, the positions list,
// the quote panel and the log panel below them; the pending orders list
// and the order entry form on the right. Sizes come from the font in use
// (samples of the longest texts each control shows), so no text is cut at
// any font or scale; the window can grow, and the three lists take the
// extra room.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <memory>

#include "controls/colored_list_box.h"
#include "controls/list_ctrl_ex.h"
#include "desk/desk_icons.h"
#include "desk/main_window_metrics.h"
#include "desk/qord_dlg.h"
#include "dialogs/qord_dialog.h"
#include "dialogs/upper_case_validator.h"

namespace {

using desk::ControlName;
namespace idc = desk::idc;
namespace sample = desk::sample;

// Returns the widget with its own type, so a control can be created, named and stored in a single
// expression. The object name comes from the id, which lets the control be found by it.
template <class Widget>
Widget* Named(Widget* widget, int id) {
  widget->setObjectName(ControlName(id));
  return widget;
}

QLabel* Label(const QString& text) { return new QLabel(text); }

// A sunken figure wide enough for the longest text it shows.
QLabel* SunkenStatic(int id, const QString& longest) {
  auto* label = Named(new QLabel, id);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  // Measured after the frame style is set, so the label handed over already has the frame it will
  // be shown with.
  label->setMinimumWidth(desk::SunkenStaticWidth(*label, longest));
  return label;
}

// The width is a minimum only: a layout may stretch the field, but not squeeze it below its
// longest text.
QLineEdit* Edit(int id, const QString& longest) {
  auto* edit = Named(new QLineEdit, id);
  edit->setMinimumWidth(desk::LineEditWidth(*edit, longest));
  return edit;
}

// A combo box as wide as its widest item, whatever items it gets later.
QComboBox* DropDownList(int id, const QStringList& items = {}) {
  auto* combo = Named(new QComboBox, id);
  combo->addItems(items);
  // Qt selects the first item when items are added to an empty box, so the selection is removed
  // afterwards and the user has to choose.
  combo->setCurrentIndex(-1);
  combo->setMaxVisibleItems(12);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return combo;
}

QComboBox* EditableDropDown(int id, const QStringList& items = {}) {
  QComboBox* combo = DropDownList(id, items);
  combo->setEditable(true);
  // Without this, Enter in the box would add the typed text to the list as a new item.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setEditText(QString());
  return combo;
}

// A sorted combo box: every insertion puts the items back in order.
void KeepSorted(QComboBox& combo) {
  // The connection belongs to the model the box has now; giving the box another model would end
  // the sorting. Sorting also moves items, so an index noted before an insertion may name another
  // item after it: with B and C in the list, adding A shifts B from 0 to 1.
  QAbstractItemModel* model = combo.model();
  // The flag stops a sort from starting another one through its own signals. It is shared because
  // the lambda outlives this function and needs one value that lasts between calls.
  auto sorting = std::make_shared<bool>(false);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, &combo, [model, sorting] {
    if (*sorting) return;
    *sorting = true;
    model->sort(0);
    *sorting = false;
  });
}

// Qt makes a push button in a dialog an automatic default, which Enter would press. Both settings
// are turned off so that no order or cancel button fires that way.
QPushButton* Button(int id, const QString& text) {
  auto* button = Named(new QPushButton(text), id);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// The trailing stretch takes the spare width and keeps the widgets together on the left. The
// widgets have no parent yet; they get one when the row joins a layout that is installed on a
// window or group.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretchAtEnd = true) {
  auto* row = new QHBoxLayout;
  for (QWidget* widget : widgets) row->addWidget(widget);
  if (stretchAtEnd) row->addStretch(1);
  return row;
}

}  // namespace

// The controls are measured before they have a parent, with the application's font. Giving the
// window that same font keeps the measured widths right once the controls become its children and
// inherit from it.
void CQORDDlg::CreateControls() {
  setFont(QApplication::font());
  auto* columns = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  // Equal stretch on both sides shares the width evenly, as far as the minimum widths allow.
  columns->addLayout(left, 1);
  columns->addLayout(right, 1);

  // Customer and the buying power figures.
  customerCombo_ = EditableDropDown(idc::kCustomer);
  // The box is the validator's parent and deletes it; setValidator alone does not take ownership.
  customerCombo_->lineEdit()->setValidator(new UpperCaseValidator(customerCombo_));
  // The box starts without items and would shrink to almost nothing, so room for a sample id is
  // reserved.
  customerCombo_->setMinimumContentsLength(static_cast<int>(sample::kCustomer.size()));
  KeepSorted(*customerCombo_);
  refreshButton_ = Button(idc::kRefresh, QStringLiteral("Refresh"));
  left->addLayout(Row({Label(QStringLiteral("Customer")), customerCombo_, refreshButton_}));
  buyingPowerLabel_ = SunkenStatic(idc::kBuyingPower, sample::kMoney);
  exposureLabel_ = SunkenStatic(idc::kExposure, sample::kMoney);
  remainingLabel_ = SunkenStatic(idc::kRemaining, sample::kMoney);
  left->addLayout(Row({Label(QStringLiteral("BP")), buyingPowerLabel_, Label(QStringLiteral("Exp")), exposureLabel_,
                       Label(QStringLiteral("Rem")), remainingLabel_}));

  // Positions.
  positionsGroup_ = Named(new QGroupBox(QStringLiteral("Positions")), idc::kPositionsGroup);
  positionsList_ = Named(new CListCtrlEx, idc::kPositions);
  closeoutButton_ = Button(idc::kCloseoutPositions, QStringLiteral("Closeout Positions"));
  auto* positions = new QVBoxLayout(positionsGroup_);
  positions->addWidget(positionsList_, 1);
  positions->addLayout(Row({closeoutButton_}));
  // Positions has stretch 2 and the log panel 3, while the quote panel has none. Of 500 pixels
  // shared by the first two, about 200 go to the positions and 300 to the log, if their minimums
  // allow.
  left->addWidget(positionsGroup_, 2);

  // Quote panel; the light sits beside the symbol.
  quoteGroup_ = Named(new QGroupBox(QStringLiteral("Quote")), idc::kQuoteGroup);
  symbolEdit_ = Edit(idc::kSymbol, sample::kOptionSymbol);
  symbolEdit_->setValidator(new UpperCaseValidator(symbolEdit_));
  quoteLight_ = Named(new QLabel, idc::kQuoteLight);
  // A fixed size keeps the row still when the light changes, and holds its place before a pixmap
  // is set.
  quoteLight_->setFixedSize(desk::kQuoteLightSize, desk::kQuoteLightSize);
  bidLabel_ = SunkenStatic(idc::kBid, sample::kPrice);
  askLabel_ = SunkenStatic(idc::kAsk, sample::kPrice);
  lastTradeLabel_ = SunkenStatic(idc::kLastTrade, sample::kPrice);
  auto* quote = new QVBoxLayout(quoteGroup_);
  quote->addLayout(Row({Label(QStringLiteral("Symbol")), symbolEdit_, quoteLight_}));
  quote->addLayout(Row({Label(QStringLiteral("Bid")), bidLabel_, Label(QStringLiteral("Ask")), askLabel_,
                        Label(QStringLiteral("Last Trade")), lastTradeLabel_}));
  left->addWidget(quoteGroup_);

  // Log panel.
  logPanel_ = Named(new CColoredListBox, idc::kLogPanel);
  // At least eight lines of text in the font in use.
  logPanel_->setMinimumHeight(logPanel_->fontMetrics().height() * 8);
  left->addWidget(logPanel_, 3);

  // Pending orders.
  pendingGroup_ = new QGroupBox(QStringLiteral("Pending Orders"));
  pendingList_ = Named(new CListCtrlEx, idc::kPendingOrders);
  cancelButton_ = Button(idc::kCancel, QStringLiteral("Cancel"));
  cancelAllButton_ = Button(idc::kCancelAll, QStringLiteral("Cancel All"));
  auto* pending = new QVBoxLayout(pendingGroup_);
  pending->addWidget(pendingList_, 1);
  pending->addLayout(Row({cancelButton_, cancelAllButton_}));
  right->addWidget(pendingGroup_, 1);

  // This call creates orderEntryGroup_, which the next line adds, so the order matters. The group
  // gets no stretch, and extra height on this side goes to the pending orders.
  CreateOrderEntryControls();
  right->addWidget(orderEntryGroup_);
}

void CQORDDlg::CreateOrderEntryControls() {
  orderEntryGroup_ = Named(new QGroupBox(QStringLiteral("Order Entry")), idc::kOrderEntryGroup);
  auto* form = new QVBoxLayout(orderEntryGroup_);

  deskReportCheck_ = Named(new QCheckBox(QStringLiteral("Desk Report Needed")), idc::kDeskReportNeeded);
  form->addWidget(deskReportCheck_);
  receivedDateEdit_ = Edit(idc::kReceivedDate, sample::kDate);
  receivedTimeEdit_ = Edit(idc::kReceivedTime, sample::kTime);
  // The limits match the formats in the labels: 10 characters for MM/DD/YYYY and 8 for HH:MM:SS.
  // They bound the length only; they do not check that the text is a date or time.
  receivedDateEdit_->setMaxLength(10);
  receivedTimeEdit_->setMaxLength(8);
  auto* received = new QGridLayout;
  received->addWidget(Label(QStringLiteral("Order Received on (MM/DD/YYYY)")), 0, 0);
  received->addWidget(receivedDateEdit_, 0, 1);
  received->addWidget(Label(QStringLiteral("at (HH:MM:SS)")), 1, 0);
  received->addWidget(receivedTimeEdit_, 1, 1);
  // Column 2 is empty and takes the spare width, so the two fields stay next to their labels.
  received->setColumnStretch(2, 1);
  form->addLayout(received);

  // Same texts in the same order as sideNames_ in the constructor, so index 2 means Short Sell in
  // both. A change to one list needs the same change to the other.
  sideCombo_ = DropDownList(idc::kSide, {QStringLiteral("Buy"), QStringLiteral("Sell"), QStringLiteral("Short Sell"),
                                         QStringLiteral("BO"), QStringLiteral("BC"), QStringLiteral("SO"),
                                         QStringLiteral("SC")});
  orderTypeCombo_ = DropDownList(idc::kOrderType, {QStringLiteral("Limit"), QStringLiteral("Stop"),
                                                   QStringLiteral("Stop Limit"), QStringLiteral("Market"),
                                                   QStringLiteral("MKT On Close"), QStringLiteral("LMT On Close"),
                                                   QStringLiteral("GTC")});
  // Unlike the plain labels of the form, the price, stop price and time in force labels are kept
  // in members, so they can be changed after the layout is built.
  priceLabel_ = Named(Label(QStringLiteral("Price")), idc::kPriceLabel);
  priceEdit_ = Edit(idc::kPrice, sample::kPrice);
  stopPriceLabel_ = Named(Label(QStringLiteral("Stop Price")), idc::kStopPriceLabel);
  stopPriceEdit_ = Edit(idc::kStopPrice, sample::kPrice);
  quantityCombo_ = EditableDropDown(idc::kQuantity);
  quantityCombo_->setMinimumContentsLength(static_cast<int>(sample::kQuantity.size()));
  timeInForceLabel_ = Named(Label(QStringLiteral("TIF")), idc::kTimeInForceLabel);
  // Created empty; OnInitDialog fills it from StandardTimeInForceList.
  timeInForceCombo_ = DropDownList(idc::kTimeInForce);
  marketCombo_ = DropDownList(idc::kMarket);
  marketCombo_->setMinimumContentsLength(static_cast<int>(sample::kMarket.size()));
  // The items are only suggestions: the box is editable, so another amount can be typed, and it
  // starts blank.
  visibleCombo_ = EditableDropDown(idc::kVisible, {QStringLiteral("Hidden"), QStringLiteral("100"),
                                                   QStringLiteral("200"), QStringLiteral("300"),
                                                   QStringLiteral("400"), QStringLiteral("500")});
  accountCombo_ = DropDownList(idc::kAccount, {QStringLiteral("IRA"), QStringLiteral("CASH"), QStringLiteral("MARGIN"),
                                               QStringLiteral("DAY TRADING MARGIN"), QStringLiteral("MARGIN IRA")});
  solicitedCombo_ = DropDownList(idc::kSolicited, {QStringLiteral("Yes"), QStringLiteral("No")});

  // Two label and field pairs a row; the fields take the width.
  const std::pair<QWidget*, QWidget*> pairs[][2] = {
      {{Label(QStringLiteral("Side")), sideCombo_}, {Label(QStringLiteral("Type")), orderTypeCombo_}},
      {{priceLabel_, priceEdit_}, {stopPriceLabel_, stopPriceEdit_}},
      {{Label(QStringLiteral("Quantity")), quantityCombo_}, {timeInForceLabel_, timeInForceCombo_}},
      {{Label(QStringLiteral("Market")), marketCombo_}, {Label(QStringLiteral("Visible")), visibleCombo_}},
      {{Label(QStringLiteral("Account")), accountCombo_}, {Label(QStringLiteral("Solicited")), solicitedCombo_}},
  };
  auto* fields = new QGridLayout;
  int row = 0;
  // Each entry becomes one grid row, with labels in columns 0 and 2 and fields in 1 and 3. The
  // third entry puts Quantity in row 2 at the left and the time in force beside it.
  for (const auto& line : pairs) {
    fields->addWidget(line[0].first, row, 0);
    fields->addWidget(line[0].second, row, 1);
    fields->addWidget(line[1].first, row, 2);
    fields->addWidget(line[1].second, row, 3);
    ++row;
  }
  fields->setColumnStretch(1, 1);
  fields->setColumnStretch(3, 1);
  form->addLayout(fields);

  sendOrderButton_ = Button(idc::kSendOrder, QStringLiteral("Send Order"));
  // One and a half times the natural height. Multiplying before dividing keeps the half: 25 gives
  // 75 / 2 = 37, whereas 3 / 2 on its own would be 1.
  sendOrderButton_->setMinimumHeight(sendOrderButton_->sizeHint().height() * 3 / 2);
  auto* send = new QHBoxLayout;
  send->addStretch(1);
  // The empty stretch and the button weigh the same, so the button fills about the right half of
  // the row.
  send->addWidget(sendOrderButton_, 1);
  form->addLayout(send);
}

// OnInitDialog puts these into the box in this order and leaves none selected, so an index into
// the box is also an index into this list.
QStringList CQORDDlg::StandardTimeInForceList() {
  return {QStringLiteral("IOC"), QStringLiteral("10 Secs"), QStringLiteral("1 Minute"), QStringLiteral("1 Hour"),
          QStringLiteral("Day")};
}
