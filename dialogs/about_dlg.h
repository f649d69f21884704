#pragma once
#include <QPixmap>
#include <QStringList>

#include "dialogs/qord_dialog.h"

class QLabel;
class QListWidget;

// "About QORD": a picture over a list of information lines (the desk's
// version and the servers of the session), and OK. A line is a label, a
// run of tabs and a value ("QORD Ver\t\t 2.1.28", "QuoteServer\t..."):
// the list draws every value in one column, at the first of its tab stops
// (every 32 dialog units of its font) past the widest label, so the values
// line up whatever the font makes of the labels' widths.
// Controls: the picture (object name "picture"), the list (1045, object
// name "aboutList", unsorted, one item per line), OK (1, default).
class CAboutDlg : public CQordDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);

  // Before the run, in display order.
  void AddLine(const QString& line) { lines_.append(line); }
  const QStringList& Lines() const { return lines_; }
  void SetPicture(const QPixmap& picture);

  // A line's label (the text before its first tab) and value (the text
  // after that run of tabs); a line without a tab is all label.
  struct SplitLine {
    QString label;
    QString value;
    bool hasValue = false;
  };
  static SplitLine Split(const QString& line);
  // The values' column in pixels from the text's left edge, for lines in a
  // font.
  static int ValueColumn(const QStringList& lines, const QFont& font);
  int ValueColumn() const { return valueColumn_; }

 protected:
  // Fills the list with every line, in order.
  void OnInitDialog() override;

 private:
  QStringList lines_;
  int valueColumn_ = 0;
  QLabel* picture_ = nullptr;
  QListWidget* list_ = nullptr;
};
