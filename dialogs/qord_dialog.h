#pragma once
#include <QDialog>
#include <QSize>

class QDialogButtonBox;
class QFont;

// Converts a size in dialog units into pixels for a font: a horizontal unit
// is a quarter of the font's average character width, a vertical unit an
// eighth of its height.
QSize DialogUnitsToPixels(QSize dialogUnits, const QFont& font);

// Base of the desk's modal dialogs: the system font, a fixed frame with a
// caption and a system menu (no help or resize), the template's size in
// dialog units, and a modal run that returns platform::ui::kIdOk or
// kIdCancel. Escape, the close box and reject() all end with kIdCancel.
class CQordDialog : public QDialog {
  Q_OBJECT
 public:
  // Runs the dialog modally (OnInitDialog first); platform::ui::kIdOk when
  // accepted, else kIdCancel.
  int DoModal();

 protected:
  // The dialog's own initialisation, run just before the modal loop.
  virtual void OnInitDialog() {}
  // The first show centres the dialog on its owner's window (on the
  // screen when there is none), kept on the owner's screen.
  void showEvent(QShowEvent* event) override;

  CQordDialog(QWidget* parent, const QString& caption, QSize templateDialogUnits);

  // Fixes the dialog at its template size, grown where the laid-out
  // controls need more room in this font. Call once the layout is built.
  void ApplyTemplateSize();

  // The "OK" (default, object name okButton) and "Cancel" (cancelButton)
  // buttons, wired to accept() and reject().
  QDialogButtonBox* NewOkCancelButtons();

 private:
  QSize templateDialogUnits_;
  bool placed_ = false;
};
