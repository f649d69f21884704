// A picture of the logged-in window, saved as a PNG (the README's
// screenshot comes from it). QORD_DESK_SHOT names the file; without it the
// picture goes to the test's own folder.
#include <QComboBox>
#include <QImage>
#include <QLineEdit>

#include "controls/list_ctrl_ex.h"
#include "desk_test_support.h"

namespace desktest {
namespace {

using WindowGrabTest = DeskFixture;

TEST_F(WindowGrabTest, LoggedInWindowIsSavedAsPng) {
  LogIn();
  // A customer and a symbol, as a broker would pick them.
  QComboBox* combo = Window().CustomerCombo();
  const int customer = combo->findText(QStringLiteral("C1001"));
  ASSERT_GE(customer, 0) << Dump();
  combo->setCurrentIndex(customer);
  Window().OnCustomerSelChange();
  WaitFor([&] { return Window().PositionsList()->GetItemCount() > 0; }, 3000);
  Window().SymbolEdit()->setFocus(Qt::OtherFocusReason);
  Window().SymbolEdit()->setText(QStringLiteral("AAPL"));
  QTest::keyClick(Window().SymbolEdit(), Qt::Key_Return);
  QTest::qWait(300);

  const QString path = qEnvironmentVariableIsEmpty("QORD_DESK_SHOT")
                           ? profile_.Folder() + QStringLiteral("/desk.png")
                           : qEnvironmentVariable("QORD_DESK_SHOT");
  ASSERT_TRUE(Window().grab().save(path, "PNG")) << path.toStdString();
  QImage saved(path);
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), Window().size() * Window().devicePixelRatio());
}

}  // namespace
}  // namespace desktest
