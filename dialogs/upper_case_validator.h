#pragma once
#include <QValidator>

// Turns every typed or pasted character into its upper case, one for one.
class UpperCaseValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& /*pos*/) const override {
    for (QChar& ch : input) ch = ch.toUpper();
    return Acceptable;
  }
};
