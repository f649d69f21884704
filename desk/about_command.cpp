// The About command and the find customer dialog's run.
#include "controls/colored_list_box.h"
#include "desk/desk_icons.h"
#include "desk/qord_dlg.h"
#include "dialogs/about_dlg.h"
#include "dialogs/find_customer_dlg.h"
#include "engine/order_manager_impl.h"
#include "ui/message_box.h"

// Builds the lines both forms of the command show: the version first, the session lines when there
// is a session object, then aboutLines_.
QStringList CQORDDlg::AboutCommandLines() const {
  QStringList lines{QStringLiteral("QORD Ver\t\t") + clientVersion_};
  // With no manager or no Impl the login and server lines are left out, so the command still works
  // then.
  if (manager_ && manager_->Impl() != nullptr) {
    const CKXExecutorOrderManagerImpl& impl = *manager_->Impl();
    lines.append(QStringLiteral("LoginID\t\t") + QString::fromLatin1(impl.GetLoginId()));
    lines.append(QStringLiteral("QuoteServer\t%1 %2")
                     .arg(QString::fromLatin1(impl.quoteServerAddress_))
                     .arg(impl.quoteServerPort_));
    lines.append(QStringLiteral("Executor\t\t%1 %2")
                     .arg(QString::fromLatin1(impl.executorAddress_))
                     .arg(impl.executorPort_));
  }
  lines.append(aboutLines_);
  return lines;
}

void CQORDDlg::OnAbout() {
  const QStringList lines = AboutCommandLines();
  // Both branches show the same lines; here they go into the log panel and no dialog opens.
  if (!aboutAsDialog_) {
    for (const QString& line : lines) logPanel_->AddLine(line);
    return;
  }
  CAboutDlg dialog(this);
  dialog.SetPicture(desk::AboutPicture());
  for (const QString& line : lines) dialog.AddLine(line);
  dialog.DoModal();
}

std::optional<QString> CQORDDlg::RunFindCustomerDialog() {
  CFindCustomerDlg dialog(this);
  // Any answer but OK gives no value, which lets OnGoToCustomer tell a cancelled dialog from a
  // text that was not found.
  if (dialog.DoModal() != platform::ui::kIdOk) return std::nullopt;
  return dialog.CustomerId();
}
