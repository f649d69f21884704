#pragma once
// The texts the window's copy commands put on the clipboard.
#include <QString>

class CColoredListBox;
class CListCtrlEx;

namespace desk {

// "Copy log...": every non-empty line, each followed by "\r\n".
QString LogPanelText(const CColoredListBox& log);
// "Copy pending orders": the column titles joined by ',', then each row's
// cells joined by ','; trailing commas removed, every non-empty line
// followed by "\r\n". Empty for a list without columns.
QString ListCommaText(const CListCtrlEx& list);

}  // namespace desk
