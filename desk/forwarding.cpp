// Forwarding of executions to the customers' own executors: the window
// queues one line per execution for the executor of the order's own
// customer; the forwarding thread delivers it.
#include "backoffice/customer_forwarding.h"
#include "desk/qord_dlg.h"
#include "engine/order.h"
#include "engine/order_manager_impl.h"

namespace colour = desk::colour;

void CQORDDlg::StartForwardingThread() {
  backoffice::ForwardingOptions options;
  options.port = customerExecutorPort_;
  options.connectTimeout = std::chrono::milliseconds(customerExecutorTimeoutMs_);
  backoffice::ForwardingReports reports;
  reports.panelLine = [this](const std::string& text, backoffice::ForwardingReports::Colour lineColour) {
    QueueLogLine(QString::fromLocal8Bit(text.c_str()),
                 lineColour == backoffice::ForwardingReports::Colour::kRed ? colour::kRed : colour::kDarkRed);
  };
  reports.sessionLine = [this](const std::string& text, char category, char level) {
    // The order manager goes at logout: it is read and used under the
    // lock its deletion takes (DeleteOrderManager).
    std::lock_guard lock(queueMutex_);
    CKXExecutorOrderManager* manager = callbackManager_.load();
    if (manager != nullptr && manager->Impl() != nullptr) manager->Impl()->WriteLog(text.c_str(), category, level);
  };
  forwarder_ = std::make_unique<backoffice::CustomerExecutorForwarder>(std::move(options), std::move(reports));
  if (!forwarder_->Start()) {
    StopForwardingThread();
    AddLogLine(QStringLiteral("Failed to create executor thread"), colour::kRed);
  }
}

void CQORDDlg::StopForwardingThread() { forwarder_.reset(); }

std::uint64_t CQORDDlg::ForwardedExecutions() const { return forwarder_ ? forwarder_->Delivered() : 0; }

void CQORDDlg::ForwardExecution(const CKXAutoTradingOrder& order, const OrderEventInfo& event) {
  if (forwardTrades_ == 0) return;
  // The executor of the order's own customer, whichever customer is
  // selected now; looked up once per session.
  const QString customer = QString::fromLocal8Bit(order.GetOnBehalfOf());
  const auto known = customerExecutors_.find(customer);
  const QString address = known != customerExecutors_.end() ? known->second : LookUpCustomerExecutor(customer);
  if (!forwarder_ || !forwarder_->Queue(address.toStdString(), backoffice::ForwardingMessage(order, event))) {
    const QString line = QStringLiteral("ERROR in PostThreadMessage for Customer Executor on: %1").arg(address);
    AddLogLine(line, colour::kDarkRed);
    WriteSessionLog(line, 'E', 'C');
  }
}
