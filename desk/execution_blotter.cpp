// The execution blotter and the day's trade log file: the blotter's life
// with the window, the trade log's opening and replay at each login, and
// each execution's line and row.
#include <QString>

#include <cstring>
#include <functional>
#include <string_view>

#include "backoffice/trade_log.h"
#include "controls/colored_list_box.h"
#include "desk/qord_dlg.h"
#include "dialogs/execution_blotter_dlg.h"
#include "dialogs/execution_blotter_replay.h"
#include "engine/order.h"
#include "engine/order_event.h"
#include "platform/local_time.h"
#include "platform/paths.h"

namespace colour = desk::colour;

namespace {

// Executions reach this code as an order and an event, which TradeRecordFor combines into one
// record used twice: appended to the trade log and shown as a blotter row. At login the log is
// opened for that login and date and its lines are replayed into the blotter, after ResetSession
// has emptied the rows. The blotter and the log are independent, so an execution can still be
// shown when no log is open, and written when there is no blotter.
QString Text(std::string_view text) { return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

void CQORDDlg::CreateExecutionBlotter() {
  blotter_ = new CExecutionBlotterDlg(this);
  blotter_->SetOwner(this);
  blotter_->hide();
}

void CQORDDlg::DeleteExecutionBlotter() {
  delete blotter_;
  // The null pointer is what the other blotter methods test, so a call after the deletion does
  // nothing.
  blotter_ = nullptr;
}

void CQORDDlg::ClearExecutionBlotter() {
  if (blotter_ != nullptr) blotter_->ClearRows();
}

void CQORDDlg::GiveExecutionBlotterLoginId() {
  if (blotter_ != nullptr) blotter_->SetLoginId(loginId_);
}

void CQORDDlg::ShowExecutionBlotter() {
  if (blotter_ == nullptr) return;
  blotter_->show();
  blotter_->raise();
}

void CQORDDlg::OpenTradeLogAndReplay() {
  // The previous log goes first. If the new one can't be opened, tradeLog_ stays empty and
  // executions are not written to the previous login's file.
  tradeLog_.reset();
  auto file = std::make_unique<backoffice::TradeLogFile>();
  std::string error;
  // The string views passed below copy nothing, so this array has to outlive them.
  const QByteArray login = loginId_.toLocal8Bit();
  switch (file->Open(platform::LogRootFolder(), std::string_view(login.constData(), login.size()), platform::Now(),
                     &error)) {
    case backoffice::TradeLogFile::OpenResult::kFolderFailed:
      AddLogLine(QStringLiteral("Log Dir Failed To Create"), colour::kRed);
      return;
    case backoffice::TradeLogFile::OpenResult::kOpenFailed: {
      const QString path = Text(backoffice::TradeLogPath(
          platform::LogRootFolder(), std::string_view(login.constData(), login.size()),
          backoffice::TradeLogDateText(platform::Now())));
      AddLogLine(Text(error), colour::kRed);
      AddLogLine(path, colour::kRed);
      AddLogLine(QStringLiteral("Invalid LogFile Handle"), colour::kRed);
      return;
    }
    case backoffice::TradeLogFile::OpenResult::kOpened: break;
  }
  // The member takes the file over only once it is open, so a non-null tradeLog_ means there is a
  // log to append to.
  tradeLog_ = std::move(file);
  if (tradeLog_->EndedTornLine()) {
    WriteSessionLog(QStringLiteral("Trade log %1 ended inside a line; the line was ended")
                        .arg(Text(tradeLog_->Path())),
                    'D', 'J');
  }
  ExecutionBlotterReplay replay(blotter_, [this](int lineNumber) {
    AddLogLine(QStringLiteral("Trade Log: damaged line %1 skipped").arg(lineNumber), colour::kRed);
  });
  tradeLog_->Replay(replay);
}

void CQORDDlg::DeleteTradeLog() { tradeLog_.reset(); }

void CQORDDlg::WriteExecutionToTradeLog(const CKXAutoTradingOrder& order, const OrderEventInfo& event) {
  // With no open log the execution is dropped here without a message; the failed opening has
  // already been reported in red.
  if (tradeLog_) tradeLog_->AppendTrade(backoffice::TradeRecordFor(order, event));
}

void CQORDDlg::AddExecutionToBlotter(const CKXAutoTradingOrder& order, const OrderEventInfo& event) {
  if (blotter_ == nullptr) return;
  // The blotter shows the execution's own price; the trade log keeps the
  // order's.
  backoffice::TradeRecord row = backoffice::TradeRecordFor(order, event);
  // The length is bounded by the field's size, so a price that fills the array without a closing
  // zero is taken whole and nothing beyond it is read.
  row.price.assign(event.price, strnlen(event.price, sizeof event.price));
  AddTradeRow(*blotter_, row);
}

bool CQORDDlg::RecordBrokerAssistFee(const QString& execSeq, const QString& fee) {
  return ApplyBrokerAssistFeeInDatabase(execSeq, fee);
}

void CQORDDlg::WriteFeeLine(const QString& execSeq, const QString& fee) {
  if (!tradeLog_) return;
  const QByteArray seq = execSeq.toLocal8Bit();
  const QByteArray amount = fee.toLocal8Bit();
  tradeLog_->AppendFee(std::string_view(seq.constData(), seq.size()), std::string_view(amount.constData(), amount.size()));
}

void CQORDDlg::ReportFeeFailure() { AddLogLine(QStringLiteral("Failed To Apply BAF!"), colour::kRed); }
