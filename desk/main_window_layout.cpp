// The main window's controls and their places, from the window's template
// (411 x 307 dialog units): customer and buying power figures at the top
// left, the positions list, the quote panel and the log panel below them;
// the pending orders list and the order entry form on the right.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include <memory>

#include "controls/colored_list_box.h"
#include "controls/list_ctrl_ex.h"
#include "desk/qord_dlg.h"
#include "dialogs/qord_dialog.h"
#include "dialogs/upper_case_validator.h"

namespace {

using desk::ControlName;
namespace idc = desk::idc;

constexpr QSize kTemplateSize(411, 307);

// Places widgets given in dialog units of the window's font.
class DialogUnitPlacer {
 public:
  explicit DialogUnitPlacer(const QWidget& window) {
    const QSize base = DialogUnitsToPixels(QSize(4, 8), window.font());
    baseX_ = base.width();
    baseY_ = base.height();
  }
  QRect Rect(int x, int y, int width, int height) const {
    return {x * baseX_ / 4, y * baseY_ / 8, width * baseX_ / 4, height * baseY_ / 8};
  }
  QSize Size(QSize units) const { return Rect(0, 0, units.width(), units.height()).size(); }
  template <class Widget>
  Widget* Place(Widget* widget, int id, int x, int y, int width, int height) const {
    if (id != 0) widget->setObjectName(ControlName(id));
    widget->setGeometry(Rect(x, y, width, height));
    return widget;
  }

 private:
  int baseX_ = 6;
  int baseY_ = 13;
};

QLabel* Label(QWidget* parent, const QString& text) { return new QLabel(text, parent); }

QLabel* SunkenStatic(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

QComboBox* DropDownList(QWidget* parent, const QStringList& items = {}) {
  auto* combo = new QComboBox(parent);
  combo->addItems(items);
  combo->setCurrentIndex(-1);
  combo->setMaxVisibleItems(12);
  return combo;
}

QComboBox* EditableDropDown(QWidget* parent, const QStringList& items = {}) {
  QComboBox* combo = DropDownList(parent, items);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setEditText(QString());
  return combo;
}

// A sorted combo box: every insertion puts the items back in order.
void KeepSorted(QComboBox& combo) {
  QAbstractItemModel* model = combo.model();
  auto sorting = std::make_shared<bool>(false);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, &combo, [model, sorting] {
    if (*sorting) return;
    *sorting = true;
    model->sort(0);
    *sorting = false;
  });
}

QPushButton* Button(QWidget* parent, const QString& text) {
  auto* button = new QPushButton(text, parent);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

}  // namespace

void CQORDDlg::CreateControls() {
  setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  const DialogUnitPlacer at(*this);
  setFixedSize(at.Size(kTemplateSize));

  // Customer and the buying power figures.
  at.Place(Label(this, QStringLiteral("Customer")), 0, 7, 9, 32, 8);
  customerCombo_ = at.Place(EditableDropDown(this), idc::kCustomer, 40, 7, 62, 12);
  customerCombo_->lineEdit()->setValidator(new UpperCaseValidator(customerCombo_));
  KeepSorted(*customerCombo_);
  refreshButton_ = at.Place(Button(this, QStringLiteral("Refresh")), idc::kRefresh, 106, 6, 42, 14);
  at.Place(Label(this, QStringLiteral("BP")), 0, 7, 26, 11, 8);
  buyingPowerLabel_ = at.Place(SunkenStatic(this), idc::kBuyingPower, 18, 24, 52, 12);
  at.Place(Label(this, QStringLiteral("Exp")), 0, 73, 26, 14, 8);
  exposureLabel_ = at.Place(SunkenStatic(this), idc::kExposure, 87, 24, 56, 12);
  at.Place(Label(this, QStringLiteral("Rem")), 0, 146, 26, 15, 8);
  remainingLabel_ = at.Place(SunkenStatic(this), idc::kRemaining, 161, 24, 52, 12);

  // Positions.
  positionsGroup_ = at.Place(new QGroupBox(QStringLiteral("Positions"), this), idc::kPositionsGroup, 7, 39, 206, 83);
  positionsList_ = at.Place(new CListCtrlEx(this), idc::kPositions, 12, 50, 196, 52);
  closeoutButton_ = at.Place(Button(this, QStringLiteral("Closeout Positions")), idc::kCloseoutPositions, 12, 104,
                             72, 14);

  // Quote panel; the light sits beside the symbol.
  quoteGroup_ = at.Place(new QGroupBox(QStringLiteral("Quote"), this), idc::kQuoteGroup, 7, 124, 206, 46);
  at.Place(Label(this, QStringLiteral("Symbol")), 0, 12, 137, 26, 8);
  symbolEdit_ = at.Place(new QLineEdit(this), idc::kSymbol, 40, 135, 56, 12);
  symbolEdit_->setValidator(new UpperCaseValidator(symbolEdit_));
  quoteLight_ = new QLabel(this);
  quoteLight_->setObjectName(ControlName(idc::kQuoteLight));
  quoteLight_->setGeometry(QRect(at.Rect(100, 137, 0, 0).topLeft(), QSize(16, 16)));
  at.Place(Label(this, QStringLiteral("Bid")), 0, 12, 154, 13, 8);
  bidLabel_ = at.Place(SunkenStatic(this), idc::kBid, 26, 152, 42, 12);
  at.Place(Label(this, QStringLiteral("Ask")), 0, 71, 154, 14, 8);
  askLabel_ = at.Place(SunkenStatic(this), idc::kAsk, 86, 152, 42, 12);
  at.Place(Label(this, QStringLiteral("Last Trade")), 0, 134, 154, 34, 8);
  lastTradeLabel_ = at.Place(SunkenStatic(this), idc::kLastTrade, 171, 152, 37, 12);

  // Log panel.
  logPanel_ = at.Place(new CColoredListBox(this), idc::kLogPanel, 7, 174, 206, 126);

  // Pending orders.
  pendingGroup_ = at.Place(new QGroupBox(QStringLiteral("Pending Orders"), this), 0, 219, 7, 185, 115);
  pendingList_ = at.Place(new CListCtrlEx(this), idc::kPendingOrders, 224, 18, 175, 82);
  cancelButton_ = at.Place(Button(this, QStringLiteral("Cancel")), idc::kCancel, 224, 103, 50, 14);
  cancelAllButton_ = at.Place(Button(this, QStringLiteral("Cancel All")), idc::kCancelAll, 278, 103, 50, 14);

  // Order entry.
  orderEntryGroup_ =
      at.Place(new QGroupBox(QStringLiteral("Order Entry"), this), idc::kOrderEntryGroup, 219, 124, 185, 176);
  deskReportCheck_ =
      at.Place(new QCheckBox(QStringLiteral("Desk Report Needed"), this), idc::kDeskReportNeeded, 224, 136, 100, 10);
  at.Place(Label(this, QStringLiteral("Order Received on (MM/DD/YYYY)")), 0, 224, 151, 114, 8);
  receivedDateEdit_ = at.Place(new QLineEdit(this), idc::kReceivedDate, 340, 149, 58, 12);
  at.Place(Label(this, QStringLiteral("at (HH:MM:SS)")), 0, 224, 165, 114, 8);
  receivedTimeEdit_ = at.Place(new QLineEdit(this), idc::kReceivedTime, 340, 163, 58, 12);
  receivedDateEdit_->setMaxLength(10);
  receivedTimeEdit_->setMaxLength(8);

  at.Place(Label(this, QStringLiteral("Side")), 0, 224, 182, 30, 8);
  sideCombo_ = at.Place(DropDownList(this, {QStringLiteral("Buy"), QStringLiteral("Sell"), QStringLiteral("Short Sell"),
                                            QStringLiteral("BO"), QStringLiteral("BC"), QStringLiteral("SO"),
                                            QStringLiteral("SC")}),
                        idc::kSide, 254, 180, 54, 100);
  at.Place(Label(this, QStringLiteral("Type")), 0, 312, 182, 24, 8);
  orderTypeCombo_ = at.Place(
      DropDownList(this, {QStringLiteral("Limit"), QStringLiteral("Stop"), QStringLiteral("Stop Limit"),
                          QStringLiteral("Market"), QStringLiteral("MKT On Close"), QStringLiteral("LMT On Close"),
                          QStringLiteral("GTC")}),
      idc::kOrderType, 338, 180, 60, 100);

  priceLabel_ = at.Place(Label(this, QStringLiteral("Price")), idc::kPriceLabel, 224, 198, 30, 8);
  priceEdit_ = at.Place(new QLineEdit(this), idc::kPrice, 254, 196, 54, 12);
  stopPriceLabel_ = at.Place(Label(this, QStringLiteral("Stop Price")), idc::kStopPriceLabel, 312, 198, 36, 8);
  stopPriceEdit_ = at.Place(new QLineEdit(this), idc::kStopPrice, 350, 196, 48, 12);

  at.Place(Label(this, QStringLiteral("Quantity")), 0, 224, 214, 30, 8);
  quantityCombo_ = at.Place(EditableDropDown(this), idc::kQuantity, 254, 212, 54, 100);
  timeInForceLabel_ = at.Place(Label(this, QStringLiteral("TIF")), idc::kTimeInForceLabel, 312, 214, 24, 8);
  timeInForceCombo_ = at.Place(DropDownList(this), idc::kTimeInForce, 338, 212, 60, 100);

  at.Place(Label(this, QStringLiteral("Market")), 0, 224, 230, 30, 8);
  marketCombo_ = at.Place(DropDownList(this), idc::kMarket, 254, 228, 54, 100);
  at.Place(Label(this, QStringLiteral("Visible")), 0, 312, 230, 24, 8);
  visibleCombo_ = at.Place(EditableDropDown(this, {QStringLiteral("Hidden"), QStringLiteral("100"), QStringLiteral("200"),
                                                   QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("500")}),
                           idc::kVisible, 338, 228, 60, 100);

  at.Place(Label(this, QStringLiteral("Account")), 0, 224, 246, 30, 8);
  accountCombo_ = at.Place(DropDownList(this, {QStringLiteral("IRA"), QStringLiteral("CASH"), QStringLiteral("MARGIN"),
                                               QStringLiteral("DAY TRADING MARGIN"), QStringLiteral("MARGIN IRA")}),
                           idc::kAccount, 254, 244, 54, 100);
  at.Place(Label(this, QStringLiteral("Solicited")), 0, 312, 246, 32, 8);
  solicitedCombo_ = at.Place(DropDownList(this, {QStringLiteral("Yes"), QStringLiteral("No")}), idc::kSolicited, 346,
                             244, 52, 100);

  sendOrderButton_ = at.Place(Button(this, QStringLiteral("Send Order")), idc::kSendOrder, 300, 276, 98, 18);

  // The combos' drop-down heights come from their item counts, not the
  // template's drop-down extents.
  for (QComboBox* combo : findChildren<QComboBox*>()) combo->setFixedHeight(at.Rect(0, 0, 0, 12).height());
}

QStringList CQORDDlg::StandardTimeInForceList() {
  return {QStringLiteral("IOC"), QStringLiteral("10 Secs"), QStringLiteral("1 Minute"), QStringLiteral("1 Hour"),
          QStringLiteral("Day")};
}
