#pragma once
// The window's sizes from the font in use: samples of the longest texts
// each control shows, and the width a control or list column needs to
// show a text whole.
#include <QString>
#include <QStringList>

class CListCtrlEx;
class QLabel;
class QLineEdit;

namespace desk {

namespace sample {
// Buying power, exposure, remaining and P&L: up to $999,999,999.99.
inline const QString kMoney = QStringLiteral("-$999,999,999.99");
// A price: up to 9 digits and 4 decimals.
inline const QString kPrice = QStringLiteral("999999999.9999");
// An option symbol of 21 characters.
inline const QString kOptionSymbol = QStringLiteral("!GOOGL270115C00150000");
inline const QString kQuantity = QStringLiteral("9999999");
inline const QString kPositionQuantity = QStringLiteral("-9999999");
inline const QString kCustomer = QStringLiteral("C100199");
inline const QString kMarket = QStringLiteral("NSDQ");
inline const QString kDate = QStringLiteral("MM/DD/YYYY");
inline const QString kTime = QStringLiteral("00:00:00");
inline const QString kExecutorOrderId = QStringLiteral("9999999999");
// The pending orders list's sides and the markets the desk routes to.
inline const QStringList kSides = {QStringLiteral("Buy"), QStringLiteral("Sell"), QStringLiteral("SSell"),
                                   QStringLiteral("SS Ex")};
inline const QStringList kMarkets = {QStringLiteral("ARCA"), QStringLiteral("ISLD"), QStringLiteral("NYSE"),
                                     QStringLiteral("BTRD"), QStringLiteral("NSDQ"), QStringLiteral("CITI"),
                                     QStringLiteral("KXRX"), QStringLiteral("SDOT"), QStringLiteral("GBEX"),
                                     QStringLiteral("INCA")};
}  // namespace sample

// A sunken figure's width for its longest text.
int SunkenStaticWidth(const QLabel& label, const QString& longest);
// An edit's width for its longest text.
int LineEditWidth(const QLineEdit& edit, const QString& longest);
// A list column's width: its title (with room for the sort mark) and the
// widest of the texts, each with the cell's margins.
int ListColumnWidth(const CListCtrlEx& list, const QString& title, const QStringList& texts);
// The width a list needs to show every column without scrolling.
int ListWidthForColumns(const CListCtrlEx& list);

}  // namespace desk
