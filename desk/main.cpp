// qord: the broker's desk.
#include <QApplication>

#include "desk/qord_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  CQORDApp program;
  program.InitInstance();
  return program.ExitCode();
}
