#pragma once
// CColoredListBox: the log panel's list. Every line carries its own text
// and background colour; a selected line is drawn on the selection
// background, in its own text colour.
#include <QListWidget>

#include <optional>

#include "ui/color_ref.h"

class CColoredListBox : public QListWidget {
  Q_OBJECT
 public:
  using ColorRef = platform::ui::ColorRef;

  // The record of one line.
  struct Line {
    QString text;
    ColorRef textColor;
    ColorRef backColor;
  };

  struct DrawnColors {
    ColorRef text;
    ColorRef back;
  };

  explicit CColoredListBox(QWidget* parent = nullptr);
  ~CColoredListBox() override;

  // Inserts a line before index, or at the end for -1: the new line's
  // index, or -1 for an index past the end (nothing added).
  int InsertLine(int index, const QString& text, ColorRef textColor, ColorRef backColor);
  int AddLine(const QString& text, ColorRef textColor, ColorRef backColor) {
    return InsertLine(-1, text, textColor, backColor);
  }
  // Black on white.
  int AddLine(const QString& text);

  // Plain list box operations.
  int GetCount() const { return count(); }
  // Deletes a line and its record: the lines left, or -1 out of range.
  int DeleteString(int index);
  void ResetContent() { clear(); }
  void SetTopIndex(int index);
  int GetTopIndex() const;
  QString GetText(int index) const;  // empty out of range
  int GetCurSel() const;             // -1 none

  std::optional<Line> GetLine(int index) const;
  ColorRef SelectionBackColor() const { return selectionBack_; }
  bool KeepLineTextColor() const { return keepLineTextColor_; }
  // How a line is drawn now; nothing for a line without record.
  std::optional<DrawnColors> LineDrawnColors(int index) const;
  // The widest line drawn so far, in pixels (tabs expanded).
  int HorizontalExtent() const { return horizontalExtent_; }
  void NoteDrawnWidth(int width);

 signals:
  // The Delete key was released in the list (delivered afterwards).
  void DeleteKeyReleased();
  // The selection changed, or a mouse click in the list ended.
  void SelectionOrCaptureChanged(CColoredListBox* list);

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ColorRef selectionBack_;
  bool keepLineTextColor_ = true;
  int horizontalExtent_ = 0;
};
