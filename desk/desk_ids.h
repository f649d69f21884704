#pragma once
// Control ids, command ids, timer ids and log colours of the main window.
// Every control carries its id as its object name (QString::number(id)),
// so tests and tools find it with findChild<...>(ControlName(id)).
#include <QString>

#include "ui/color_ref.h"

namespace desk {

inline QString ControlName(int id) { return QString::number(id); }

namespace idc {
inline constexpr int kCustomer = 1018;            // combo, drop-down, sorted, upper case
inline constexpr int kBuyingPower = 1033;         // static "BP"
inline constexpr int kExposure = 1036;            // static "Exp"
inline constexpr int kRemaining = 1037;           // static "Rem"
inline constexpr int kRefresh = 1069;             // button "Refresh"
inline constexpr int kPositionsGroup = 1012;      // group "Positions"
inline constexpr int kPositions = 1030;           // CListCtrlEx
inline constexpr int kCloseoutPositions = 1021;   // button
inline constexpr int kCancel = 1019;              // button "Cancel"
inline constexpr int kCancelAll = 1020;           // button "Cancel All"
inline constexpr int kPendingOrders = 1032;       // CListCtrlEx in group "Pending Orders"
inline constexpr int kQuoteGroup = 1035;          // group "Quote"
inline constexpr int kSymbol = 1002;              // edit
inline constexpr int kBid = 1026;                 // static
inline constexpr int kAsk = 1027;                 // static
inline constexpr int kLastTrade = 1028;           // static
inline constexpr int kOrderEntryGroup = 1034;     // group "Order Entry"
inline constexpr int kDeskReportNeeded = 1068;    // check box
inline constexpr int kReceivedDate = 1065;        // edit "MM/DD/YYYY"
inline constexpr int kReceivedTime = 1066;        // edit "HH:MM:SS"
inline constexpr int kSide = 1022;                // combo, drop-down list
inline constexpr int kOrderType = 1008;           // combo, drop-down list
inline constexpr int kPrice = 1003;               // edit
inline constexpr int kPriceLabel = 1043;          // static "Price"
inline constexpr int kStopPrice = 1004;           // edit
inline constexpr int kStopPriceLabel = 1017;      // static "Stop Price"
inline constexpr int kQuantity = 1006;            // combo, drop-down (editable)
inline constexpr int kTimeInForce = 1031;         // combo, drop-down list
inline constexpr int kTimeInForceLabel = 1044;    // static "TIF"
inline constexpr int kMarket = 1005;              // combo, drop-down list
inline constexpr int kVisible = 1070;             // combo, drop-down (editable)
inline constexpr int kAccount = 1010;             // combo, drop-down list
inline constexpr int kSolicited = 1011;           // combo, drop-down list
inline constexpr int kSendOrder = 1009;           // button "Send Order"
inline constexpr int kLogPanel = 1029;            // CColoredListBox
// The quote light (a 16 x 16 picture); not a control of the template.
inline constexpr int kQuoteLight = 1900;
}  // namespace idc

// Menu and context menu commands.
namespace cmd {
inline constexpr int kAbout = 16;
inline constexpr int kShowOvernights = 32770;
inline constexpr int kPnlDecimals = 32775;
inline constexpr int kConfigureOrderEntry = 32777;
inline constexpr int kRefreshPositionsNow = 32784;
inline constexpr int kDisplayExecutions = 32789;
inline constexpr int kGoToCustomer = 32790;
inline constexpr int kLogout = 32793;  // IDM_LOGOUT
inline constexpr int kLogin = 32794;   // IDM_LOGIN
inline constexpr int kChangeAdminPassword = 32797;
inline constexpr int kClearLog = 32801;
inline constexpr int kAutoRefreshDisabled = 32802;
inline constexpr int kAutoRefreshSlow = 32803;
inline constexpr int kAutoRefreshNormal = 32804;
inline constexpr int kAutoRefreshFast = 32805;
inline constexpr int kAutoRefreshUltraFast = 32806;
inline constexpr int kCopySelectedLogLine = 32811;
inline constexpr int kCopyLog = 32812;
inline constexpr int kCopyPendingOrders = 32813;
}  // namespace cmd

// Window timers.
namespace timer {
inline constexpr int kQuotePanel = 5345;   // 2500 ms: quote panel and P&L
inline constexpr int kAutoRefresh = 5346;  // the auto refresh of positions
inline constexpr int kQuotePanelPeriodMs = 2500;
}  // namespace timer

// Log panel colours (0x00BBGGRR).
namespace colour {
using platform::ui::ColorRef;
using platform::ui::Rgb;
inline constexpr ColorRef kBlack = Rgb(0, 0, 0);
inline constexpr ColorRef kRed = Rgb(255, 0, 0);
inline constexpr ColorRef kDarkRed = Rgb(130, 0, 0);
inline constexpr ColorRef kMaroon = Rgb(128, 0, 0);
inline constexpr ColorRef kNavy = Rgb(0, 0, 128);
inline constexpr ColorRef kBlue = Rgb(0, 0, 255);
inline constexpr ColorRef kGreen = Rgb(0, 128, 0);
inline constexpr ColorRef kBrightGreen = Rgb(0, 255, 0);
inline constexpr ColorRef kSeaGreen = Rgb(0, 130, 50);
inline constexpr ColorRef kWhite = Rgb(255, 255, 255);
}  // namespace colour

// Quote light states.
inline constexpr int kLightRed = 0;
inline constexpr int kLightGreen = 1;
inline constexpr int kLightBlank = 2;

// Clients states.
inline constexpr int kClientsNotLoaded = 0;
inline constexpr int kClientsLoaded = 1;
inline constexpr int kClientsFailed = -1;

}  // namespace desk
