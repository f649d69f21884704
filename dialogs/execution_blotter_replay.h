#pragma once
// The day's trade log read back into the execution blotter: each Trade line
// becomes a row, each Fee line is applied to the rows already there.
#include <QString>

#include <functional>
#include <string>

#include "backoffice/trade_log.h"

class CExecutionBlotterDlg;

// Adds the row of one Trade record.
void AddTradeRow(CExecutionBlotterDlg& blotter, const backoffice::TradeRecord& trade);

class ExecutionBlotterReplay : public backoffice::TradeLogReader {
 public:
  // blotter may be null (the lines are then only read); damaged is told
  // the number of every damaged line.
  ExecutionBlotterReplay(CExecutionBlotterDlg* blotter, std::function<void(int lineNumber)> damaged)
      : blotter_(blotter), damaged_(std::move(damaged)) {}
  void OnTrade(const backoffice::TradeRecord& trade) override;
  void OnFee(std::string_view execSeq, std::string_view fee) override;
  void OnDamagedLine(int lineNumber) override;

 private:
  // A field's text as the row before had it is shared, not made again: a
  // day's file repeats its customers, symbols, prices and networks.
  struct RepeatedText {
    std::string bytes;
    QString text;
    const QString& For(std::string_view field);
  };
  enum Field { kCustomer, kExecSeq, kSymbol, kPrice, kNetwork, kContra, kFieldCount };

  CExecutionBlotterDlg* blotter_;
  std::function<void(int)> damaged_;
  RepeatedText fields_[kFieldCount];
};
