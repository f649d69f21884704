/*
 * Shows a picture above a list of label and value lines, with the values lined up in one column.
 * Lines are collected first; OnInitDialog then works out the column from all of them and fills the
 * list. The list's delegate splits each line again when it measures or paints it and asks the
 * dialog for the column, so the column must be known before the list is laid out.
 */
#include "dialogs/about_dlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QSize kTemplateSize(261, 145);
constexpr QSize kPictureArea(247, 34);
constexpr int kTabStopDialogUnits = 32;

// Follows the text margin that Qt's styles use for list items: the focus frame margin plus one
// pixel.
int TextMargin(const QWidget* widget) {
  const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

// Draws a line's label and, in the dialog's value column, its value.
class TabbedLineDelegate final : public QStyledItemDelegate {
 public:
  TabbedLineDelegate(const CAboutDlg& dialog, QObject* parent) : QStyledItemDelegate(parent), dialog_(dialog) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // With the text removed, the style draws only the background and the selection; otherwise the
    // raw line would appear beneath the label and value drawn below.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const CAboutDlg::SplitLine line = CAboutDlg::Split(index.data(Qt::DisplayRole).toString());
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs;
    const QRect text = option.rect.adjusted(TextMargin(widget), 0, 0, 0);
    // The view paints its items with the same painter, so the font and pen must not carry over to
    // the next one.
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(text, flags, line.label);
    if (line.hasValue) painter->drawText(text.adjusted(dialog_.ValueColumn(), 0, 0, 0), flags, line.value);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const CAboutDlg::SplitLine line = CAboutDlg::Split(index.data(Qt::DisplayRole).toString());
    // A line with a value reaches from the text's edge to the value's end: with the column at 128
    // and a value 60 pixels wide that is 188, plus a margin on both sides.
    const int width = line.hasValue ? dialog_.ValueColumn() + option.fontMetrics.horizontalAdvance(line.value)
                                    : option.fontMetrics.horizontalAdvance(line.label);
    return {width + 2 * TextMargin(option.widget), option.fontMetrics.height() + 2};
  }

 private:
  const CAboutDlg& dialog_;
};

}  // namespace


CAboutDlg::CAboutDlg(QWidget* parent) : CQordDialog(parent, QStringLiteral("About QORD"), kTemplateSize) {
  picture_ = new QLabel(this);
  picture_->setObjectName(QStringLiteral("picture"));
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setMinimumSize(DialogUnitsToPixels(kPictureArea, font()));

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("aboutList"));
  list_->setSortingEnabled(false);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // setItemDelegate does not take ownership, so the list is given as the delegate's parent and
  // deletes it.
  list_->setItemDelegate(new TabbedLineDelegate(*this, list_));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(picture_);
  layout->addWidget(list_, 1);
  layout->addWidget(buttons);
  ApplyTemplateSize();
}

void CAboutDlg::SetPicture(const QPixmap& picture) { picture_->setPixmap(picture); }

// The whole run of tabs is dropped, but spaces after it stay: "QORD Ver\t\t 2.1.28" gives "QORD
// Ver" and " 2.1.28". A line ending in its tabs has an empty value with hasValue true.
CAboutDlg::SplitLine CAboutDlg::Split(const QString& line) {
  const qsizetype tab = line.indexOf(u'\t');
  if (tab < 0) return {line, QString(), false};
  qsizetype value = tab;
  while (value < line.size() && line[value] == u'\t') ++value;
  return {line.left(tab), line.mid(value), true};
}

int CAboutDlg::ValueColumn(const QStringList& lines, const QFont& font) {
  const QFontMetrics metrics(font);
  // At least 1, because the width is a divisor below.
  const int tabStop = std::max(1, DialogUnitsToPixels(QSize(kTabStopDialogUnits, 0), font).width());
  int widest = 0;
  for (const QString& line : lines) {
    const SplitLine split = Split(line);
    if (split.hasValue) widest = std::max(widest, metrics.horizontalAdvance(split.label + u' '));
  }
  // Goes to the next tab stop strictly past the widest label and its trailing space. With stops
  // every 64 pixels, 130 gives (2 + 1) * 64 = 192, and exactly 128 gives 192 as well. Without any
  // values the result is one stop.
  return (widest / tabStop + 1) * tabStop;
}

void CAboutDlg::OnInitDialog() {
  valueColumn_ = ValueColumn(lines_, list_->font());
  // Clearing first keeps the lines from appearing twice if the dialog is initialised again.
  list_->clear();
  for (const QString& line : lines_) list_->addItem(line);
}
