#pragma once
#include <QString>

#include <array>
#include <vector>

#include "dialogs/qord_dialog.h"

class CListCtrlEx;

// One order of a closeout as the order form showed it for one position:
// customer, symbol, side, quantity, price, stop price, order type, market,
// time in force, account type, solicited (the list's column order).
struct CloseoutRow {
  static constexpr int kTextCount = 11;
  std::array<QString, kTextCount> texts;

  const QString& Customer() const { return texts[0]; }
  const QString& Symbol() const { return texts[1]; }
  const QString& Quantity() const { return texts[3]; }
};

// "Confirm Orders": every order a closeout will send, one row each, and
// "Yes" (kIdOk) or "No" (kIdCancel; also Escape and the close box). The
// list (1072, object name closeoutList) is for viewing only.
class CloseoutConfirmDlg : public CQordDialog {
  Q_OBJECT
 public:
  explicit CloseoutConfirmDlg(QWidget* parent = nullptr);

  // Appends a copy of the row; call before the modal run.
  void AddRow(const CloseoutRow& row);
  const std::vector<CloseoutRow>& Rows() const { return rows_; }
  CListCtrlEx& List() { return *list_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void FillList();
  void WidenColumnsToFitCells();

  CListCtrlEx* list_ = nullptr;
  std::vector<CloseoutRow> rows_;
  bool filled_ = false;
};
