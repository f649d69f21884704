/*
 * Turns trade log records into calls on the execution blotter, converting their bytes to QString
 * on the way. Trades add rows and fees change rows already added, so the records must arrive in
 * file order. Fields that tend to repeat go through a one-entry cache per field.
 */
#include "dialogs/execution_blotter_replay.h"

#include <QString>

#include "dialogs/execution_blotter_dlg.h"

namespace {

// The file is 8-bit text: every byte is one character.
QString Text(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

void AddTradeRow(CExecutionBlotterDlg& blotter, const backoffice::TradeRecord& trade) {
  blotter.AddExecution(Text(trade.customer), Text(trade.time), Text(trade.execSeq), trade.quantity, trade.side,
                       Text(trade.symbol), Text(trade.price), Text(trade.network), Text(trade.contra),
                       trade.accountType, trade.solicited);
}

// For "IBM", "IBM", "GE" the text is made twice, and the second row shares the first one's string.
// The reference holds until the next call on the same entry, so each field needs its own.
const QString& ExecutionBlotterReplay::RepeatedText::For(std::string_view field) {
  if (field != bytes) {
    bytes.assign(field);
    text = Text(field);
  }
  return text;
}

void ExecutionBlotterReplay::OnTrade(const backoffice::TradeRecord& trade) {
  if (blotter_ == nullptr) return;
  blotter_->AddExecution(fields_[kCustomer].For(trade.customer), Text(trade.time), fields_[kExecSeq].For(trade.execSeq),
                         trade.quantity, trade.side, fields_[kSymbol].For(trade.symbol),
                         fields_[kPrice].For(trade.price), fields_[kNetwork].For(trade.network),
                         fields_[kContra].For(trade.contra), trade.accountType, trade.solicited);
}

void ExecutionBlotterReplay::OnFee(std::string_view execSeq, std::string_view fee) {
  if (blotter_ != nullptr) blotter_->ApplyFee(Text(execSeq), Text(fee));
}

void ExecutionBlotterReplay::OnDamagedLine(int lineNumber) {
  // An empty std::function throws when called, hence the test.
  if (damaged_) damaged_(lineNumber);
}
