#pragma once
// CExecutionBlotterDlg: the modeless "Executed Orders" window listing every
// execution the desk saw during the day, one row per execution, with the
// broker assist fee of each executed order in its Fee column. The main
// window creates it hidden and keeps it (with its rows) until it goes;
// OK and the close box only hide it.
#include <QString>

#include <QHash>

#include <cstdint>
#include <memory>
#include <vector>

#include "dialogs/qord_dialog.h"

class CListCtrlEx;
class QMenu;

// What the blotter asks of its owner (the main window) when the broker
// applies a fee.
class ExecutionBlotterOwner {
 public:
  virtual ~ExecutionBlotterOwner() = default;
  // Records the fee in the main database; false when it was not recorded.
  virtual bool RecordBrokerAssistFee(const QString& execSeq, const QString& fee) = 0;
  // Writes the fee line into the day's trade log.
  virtual void WriteFeeLine(const QString& execSeq, const QString& fee) = 0;
  // "Failed To Apply BAF!" in the log panel.
  virtual void ReportFeeFailure() = 0;
};

class CExecutionBlotterDlg : public CQordDialog {
  Q_OBJECT
 public:
  // Column ids, in the list's order.
  enum Column {
    kCustomer, kTime, kExecSeq, kQuantity, kSide, kSymbol, kPrice, kNetwork, kContra, kSolicited, kAccount, kFee,
    kColumnCount
  };
  // The context menu's command.
  static constexpr int kApplyBrokerAssistFeesCommand = 32798;

  explicit CExecutionBlotterDlg(QWidget* parent = nullptr);
  ~CExecutionBlotterDlg() override;

  void SetOwner(ExecutionBlotterOwner* owner) { owner_ = owner; }
  // Stores the login id and puts it into the caption.
  void SetLoginId(const QString& loginId);
  const QString& LoginId() const { return loginId_; }

  // Appends a row; the Fee column stays empty.
  void AddExecution(const QString& customer, const QString& time, const QString& execSeq, std::int32_t quantity,
                    char side, const QString& symbol, const QString& price, const QString& network,
                    const QString& contra, std::int32_t accountType, char solicited);
  // Puts the fee on the first row of the exec seq and "SF" on its others;
  // a fee whose value is 0 empties their Fee column.
  void ApplyFee(const QString& execSeq, const QString& fee);
  void ClearRows();

  // "Apply Broker Assist Fees" on the selected row.
  void OnApplyBrokerAssistFees();
  // The context menu for the current selection; none without a selected row.
  std::unique_ptr<QMenu> ContextMenu();

  CListCtrlEx* List() const { return list_; }

  // The names the columns show.
  static QString SideName(char side);
  static QString AccountTypeName(std::int32_t accountType);
  static QString SolicitedName(char solicited);
  // "$" and the fee, with ".00" when it has no decimal point.
  static QString FeeDisplayText(const QString& fee);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void accept() override;
  void reject() override;

 private:
  void SetUpColumns();
  // The fee the row shows, following an "SF" row to its fee row.
  QString RowFeeText(int row) const;

  ExecutionBlotterOwner* owner_ = nullptr;
  QString loginId_;
  // The rows of each exec seq, top to bottom (rows are only ever appended
  // or all cleared), so a fee finds its rows without walking the list.
  QHash<QString, std::vector<int>> rowsOfExecSeq_;
  CListCtrlEx* list_ = nullptr;
};
