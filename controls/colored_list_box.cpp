/*
 * Stores each line's two colours as item data beside its text and paints the lines through a
 * delegate that asks the list how to draw them. InsertLine writes the record, GetLine reads it
 * back, and LineDrawnColors adds the effect of selection before the delegate paints. Painting also
 * reports each line's width back to the list, which keeps the maximum. Key and mouse releases and
 * selection changes leave the list as signals.
 */
#include "controls/colored_list_box.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <memory>

namespace {

using platform::ui::ColorRef;
using platform::ui::FromQColor;
using platform::ui::Rgb;
using platform::ui::ToQColor;

// Item data of a line: its two colours (ColorRef as uint); the text is the
// item's display text. A line without them has no record.
constexpr int kTextColorRole = Qt::UserRole + 1;
constexpr int kBackColorRole = Qt::UserRole + 2;

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs;

// Measures with the flags used for drawing, so expanded tabs count in the width.
QSize LineSize(const QFontMetrics& metrics, const QString& text) { return metrics.size(kTextFlags, text); }

// The list is also the delegate's parent, so Qt deletes the delegate with it and the reference
// stays valid while painting.
class ColoredLineDelegate final : public QStyledItemDelegate {
 public:
  explicit ColoredLineDelegate(CColoredListBox& list) : QStyledItemDelegate(&list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const std::optional<CColoredListBox::DrawnColors> colors = list_.LineDrawnColors(index.row());
    // A line without a colour record is left wholly unpainted, background included.
    if (!colors) return;
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->save();
    painter->fillRect(option.rect, ToQColor(colors->back));
    painter->setFont(option.font);
    painter->setPen(ToQColor(colors->text));
    painter->drawText(option.rect, kTextFlags, text);
    painter->restore();
    list_.NoteDrawnWidth(LineSize(option.fontMetrics, text).width());
  }

  // Width follows the text while height comes from the font alone, so rows keep one height
  // whatever they hold.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize text = LineSize(option.fontMetrics, index.data(Qt::DisplayRole).toString());
    return {text.width(), option.fontMetrics.height()};
  }

 private:
  CColoredListBox& list_;
};

}  // namespace

CColoredListBox::CColoredListBox(QWidget* parent) : QListWidget(parent), selectionBack_(Rgb(193, 210, 238)) {
  setItemDelegate(new ColoredLineDelegate(*this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Line widths differ; with uniform sizes Qt would apply the first line's size to them all.
  setUniformItemSizes(false);
  setWordWrap(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(this, &QListWidget::itemSelectionChanged, this, [this] { emit SelectionOrCaptureChanged(this); });
}

CColoredListBox::~CColoredListBox() = default;

int CColoredListBox::InsertLine(int index, const QString& text, ColorRef textColor, ColorRef backColor) {
  // An index equal to count() is accepted and appends: with 5 lines, 5 gives row 5, while 6 is
  // refused.
  if (index > count() || index < -1) return -1;
  auto item = std::make_unique<QListWidgetItem>(text);
  item->setData(kTextColorRole, static_cast<uint>(textColor));
  item->setData(kBackColorRole, static_cast<uint>(backColor));
  item->setForeground(ToQColor(textColor));
  item->setBackground(ToQColor(backColor));
  const int row = index < 0 ? count() : index;
  // The list owns the item from here on. Its colours are set beforehand, so the line is complete
  // when it enters the view.
  insertItem(row, item.release());
  return row;
}

int CColoredListBox::AddLine(const QString& text) { return AddLine(text, Rgb(0, 0, 0), Rgb(255, 255, 255)); }

int CColoredListBox::DeleteString(int index) {
  if (index < 0 || index >= count()) return -1;
  // takeItem removes the line but hands its ownership to the caller, hence the delete.
  delete takeItem(index);
  return count();
}

// An index out of range finds no item and is ignored.
void CColoredListBox::SetTopIndex(int index) {
  if (QListWidgetItem* line = item(index)) scrollToItem(line, QAbstractItemView::PositionAtTop);
}

// Probes just inside the viewport's corner. If no line lies there, the answer is 0 for a filled
// list and -1 for an empty one.
int CColoredListBox::GetTopIndex() const {
  const QModelIndex top = indexAt(QPoint(1, 1));
  return top.isValid() ? top.row() : (count() > 0 ? 0 : -1);
}

QString CColoredListBox::GetText(int index) const {
  const QListWidgetItem* line = item(index);
  return line != nullptr ? line->text() : QString();
}

// Reads the selection, not Qt's current item, which can exist without being selected.
int CColoredListBox::GetCurSel() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.front());
}

std::optional<CColoredListBox::Line> CColoredListBox::GetLine(int index) const {
  const QListWidgetItem* line = item(index);
  if (line == nullptr) return std::nullopt;
  const QVariant text = line->data(kTextColorRole);
  const QVariant back = line->data(kBackColorRole);
  // Both colours must be present; one alone does not make a record.
  if (!text.isValid() || !back.isValid()) return std::nullopt;
  return Line{line->text(), static_cast<ColorRef>(text.toUInt()), static_cast<ColorRef>(back.toUInt())};
}

std::optional<CColoredListBox::DrawnColors> CColoredListBox::LineDrawnColors(int index) const {
  const std::optional<Line> line = GetLine(index);
  if (!line) return std::nullopt;
  if (!item(index)->isSelected()) return DrawnColors{line->textColor, line->backColor};
  const ColorRef highlightText = FromQColor(palette().color(QPalette::Active, QPalette::HighlightedText));
  return DrawnColors{keepLineTextColor_ ? line->textColor : highlightText, selectionBack_};
}

// The extent only grows, and deleting or clearing lines does not reset it.
void CColoredListBox::NoteDrawnWidth(int width) {
  if (width > horizontalExtent_) horizontalExtent_ = width;
}

void CColoredListBox::keyReleaseEvent(QKeyEvent* event) {
  QListWidget::keyReleaseEvent(event);
  if (event->key() == Qt::Key_Delete && !event->isAutoRepeat()) {
    // Queued so that listeners run after this handler has returned. With the list as context, the
    // call is dropped if the list is destroyed first.
    QMetaObject::invokeMethod(this, [this] { emit DeleteKeyReleased(); }, Qt::QueuedConnection);
  }
}

void CColoredListBox::mouseReleaseEvent(QMouseEvent* event) {
  // Sent before Qt handles the release. A click that selects another line can thus signal twice,
  // once for the selection change and once here.
  emit SelectionOrCaptureChanged(this);
  QListWidget::mouseReleaseEvent(event);
}
