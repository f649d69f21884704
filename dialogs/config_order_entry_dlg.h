#pragma once
#include <QString>
#include <QStringList>

#include "dialogs/order_entry_defaults.h"
#include "dialogs/qord_dialog.h"

class QCheckBox;
class QComboBox;

// Edits the broker's order entry defaults in place. Inside the group "When
// a Position is Clicked or a Symbol is Entered": the lists Price (1047),
// Stop Price (1048), TIF (1031) and Market (1005, the equity destinations
// less "SDOT"), the boxes with an edit Quantity (1006), Visible (1070), Acct
// Type (1010) and Solicited (1011), and the NYSE check box (1049).
// kIdOk: the record holds what the controls showed; kIdCancel: the record is
// untouched. The dialog never writes the settings.
class CConfigOrderEntryDlg : public CQordDialog {
  Q_OBJECT
 public:
  static const QStringList kPriceRules;
  static const QStringList kStopRules;
  static const QStringList kQuantityRules;
  static const QStringList kTimesInForce;
  static const QStringList kAccountTypes;
  static const QStringList kSolicitedMarks;

  // Keeps references to the window's defaults record and its list of equity
  // destination codes; both must outlive the dialog.
  CConfigOrderEntryDlg(OrderEntryDefaults& defaults, const QStringList& equityDestinations,
                       QWidget* parent = nullptr);

  void accept() override;

 private:
  void BuildControls();
  void FillMarketBox();
  void ShowRecord();
  void CopyControlsToRecord();

  QComboBox* priceBox_ = nullptr;         // 1047
  QComboBox* stopBox_ = nullptr;          // 1048
  QComboBox* quantityBox_ = nullptr;      // 1006
  QComboBox* timeInForceBox_ = nullptr;   // 1031
  QComboBox* marketBox_ = nullptr;        // 1005
  QComboBox* visibleBox_ = nullptr;       // 1070
  QComboBox* accountTypeBox_ = nullptr;   // 1010
  QComboBox* solicitedBox_ = nullptr;     // 1011
  QCheckBox* nyseCheck_ = nullptr;        // 1049
  OrderEntryDefaults& defaults_;
  const QStringList& equityDestinations_;
};
