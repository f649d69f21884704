#pragma once
// Money texts of the desk: exact ten-thousandths arithmetic on decimal
// texts, and the United States English currency form of a number text.
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

// An amount counted in exact ten-thousandths (four decimals). Texts with
// up to 14 digits before the point are accepted, so sums of two amounts
// never overflow.
class Money {
 public:
  constexpr Money() = default;
  static constexpr Money FromTenThousandths(std::int64_t value) { return Money(value); }

  // "[-]digits[.digits]" with blanks around it; digits after the fourth
  // decimal are cut, not rounded. Nothing for any other text.
  static std::optional<Money> Parse(std::string_view text);
  static std::optional<Money> Parse(QStringView text);

  constexpr std::int64_t TenThousandths() const { return value_; }
  constexpr bool IsZero() const { return value_ == 0; }

  constexpr Money operator+(Money other) const { return Money(value_ + other.value_); }
  constexpr Money operator-(Money other) const { return Money(value_ - other.value_); }
  constexpr Money operator-() const { return Money(-value_); }
  constexpr auto operator<=>(const Money&) const = default;

  // Decimal text with 0 to 4 decimals, rounded half away from zero:
  // 10.175 with 2 decimals is "10.18", -3.5 with 4 is "-3.5000".
  std::string ToText(int decimals) const;
  QString ToQString(int decimals) const { return QString::fromStdString(ToText(decimals)); }

 private:
  constexpr explicit Money(std::int64_t value) : value_(value) {}
  std::int64_t value_ = 0;
};

// The United States English currency form of a number text: the text's
// '$' characters and the blanks around it are removed, and the number is
// written with "$", "." as decimal point, "," between groups of three
// digits and a leading "-" for a negative amount. The number of decimals
// is the number the text has once trailing zeros beyond minDecimals are
// dropped, kept between minDecimals and maxDecimals (rounded half up past
// that); a text without '.' gets none. A text that is not a number comes
// back unchanged. "-1234.5" gives "-$1,234.50".
QString FormatMoneyText(const QString& text, int minDecimals = 2, int maxDecimals = 4);

}  // namespace platform::ui
