/*
 * Reads decimal texts and writes them back along two separate paths. Money::Parse turns a text
 * into a 64-bit count of ten-thousandths, and ToText rounds that count for display.
 * FormatMoneyText works on the digit characters instead, so the integer range does not limit its
 * whole part. Both paths share TrimBlanks and SplitNumber, which decide what counts as a number.
 */
#include "ui/money.h"

#include <algorithm>
#include <cstdlib>

namespace platform::ui {

namespace {

// Fourteen digits plus four decimals stay below 10^18, while an int64_t reaches about 9.2 * 10^18.
constexpr int kMaxWholeDigits = 14;
constexpr int kFractionDigits = 4;
constexpr std::int64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A number text split into its parts: "-12.50" is negative, "12", "50".
struct NumberParts {
  bool negative = false;
  // Both views point into the text given to SplitNumber, so that buffer must outlive the parts.
  std::string_view whole;
  std::string_view fraction;
  // Tells "12." from "12": with two minimum decimals the first is formatted as "$12.00", the
  // second as "$12".
  bool hasPoint = false;
};

std::optional<NumberParts> SplitNumber(std::string_view text) {
  NumberParts parts;
  if (!text.empty() && text.front() == '-') {
    parts.negative = true;
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  parts.hasPoint = point != std::string_view::npos;
  parts.whole = text.substr(0, point);
  if (parts.hasPoint) parts.fraction = text.substr(point + 1);
  const auto allDigits = [](std::string_view digits) { return std::all_of(digits.begin(), digits.end(), IsDigit); };
  // A second point or minus, a plus sign or a comma lands in one of the parts and is refused here.
  if (!allDigits(parts.whole) || !allDigits(parts.fraction)) return std::nullopt;
  // One side may be empty, so ".5" and "12." pass, but "", "-" and "." do not.
  if (parts.whole.empty() && parts.fraction.empty()) return std::nullopt;
  return parts;
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// Adds one to a digit string, growing it on a carry out of the first digit.
void IncrementDigits(std::string& digits) {
  // Nines turn to zero from the right until a digit can take the one: "1299" becomes "1300", "999"
  // becomes "1000".
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

std::string GroupThousands(std::string_view digits) {
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // The digits left, this one included, decide the place: "1234567" gets commas before 2 and 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string FormatMoney(const NumberParts& parts, int minDecimals, int maxDecimals) {
  std::string_view fraction = parts.fraction;
  while (fraction.size() > static_cast<std::size_t>(minDecimals) && fraction.back() == '0') fraction.remove_suffix(1);
  const int decimals = parts.hasPoint ? std::clamp(static_cast<int>(fraction.size()), minDecimals, maxDecimals) : 0;

  // Whole and kept decimals as one digit string, rounded on the first
  // digit dropped.
  std::string digits(WithoutLeadingZeros(parts.whole.empty() ? std::string_view("0") : parts.whole));
  std::string kept(fraction.substr(0, std::min<std::size_t>(fraction.size(), decimals)));
  kept.resize(decimals, '0');
  digits += kept;
  // The carry can cross the point because both sides are one string: "1234.99996" with at most
  // four decimals goes from "12349999" to "12350000" and ends as "$1,235.0000".
  if (fraction.size() > static_cast<std::size_t>(decimals) && fraction[decimals] >= '5') IncrementDigits(digits);

  const std::string_view whole(digits.data(), digits.size() - decimals);
  // Tested after rounding, so "-0.00001" with four decimals gives "$0.0000" without a minus.
  const bool isZero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
  std::string text = parts.negative && !isZero ? "-$" : "$";
  text += GroupThousands(whole);
  if (decimals > 0) {
    text += '.';
    text.append(digits, digits.size() - decimals, decimals);
  }
  return text;
}

}  // namespace

std::optional<Money> Money::Parse(std::string_view text) {
  const std::optional<NumberParts> parts = SplitNumber(TrimBlanks(text));
  // Leading zeros count towards the limit too.
  if (!parts || parts->whole.size() > static_cast<std::size_t>(kMaxWholeDigits)) return std::nullopt;
  std::int64_t value = 0;
  for (char c : parts->whole) value = value * 10 + (c - '0');
  const std::string_view fraction = parts->fraction.substr(0, kFractionDigits);
  std::int64_t fractionValue = 0;
  for (char c : fraction) fractionValue = fractionValue * 10 + (c - '0');
  // Scales a short fraction up to four places: "12.5" reads 5, makes it 5000 and yields 125000.
  fractionValue *= kPowersOfTen[kFractionDigits - fraction.size()];
  value = value * kPowersOfTen[kFractionDigits] + fractionValue;
  return Money(parts->negative ? -value : value);
}

std::optional<Money> Money::Parse(QStringView text) {
  const QByteArray latin = text.toLatin1();
  return Parse(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())));
}

std::string Money::ToText(int decimals) const {
  decimals = std::clamp(decimals, 0, kFractionDigits);
  const std::int64_t unit = kPowersOfTen[kFractionDigits - decimals];
  // Rounding the magnitude moves halves away from zero on both sides: -10.175 with two decimals
  // has unit 100, and (101750 + 50) / 100 = 1018 gives "-10.18".
  const std::int64_t magnitude = value_ < 0 ? -value_ : value_;
  const std::int64_t rounded = (magnitude + unit / 2) / unit;
  const std::int64_t scale = kPowersOfTen[decimals];
  std::string text = value_ < 0 && rounded != 0 ? "-" : "";
  text += std::to_string(rounded / scale);
  if (decimals > 0) {
    std::string fraction = std::to_string(rounded % scale);
    text += '.';
    // to_string loses the remainder's leading zeros: 10.05 leaves 1005 % 100 = 5, padded to "05".
    text.append(decimals - fraction.size(), '0');
    text += fraction;
  }
  return text;
}

QString FormatMoneyText(const QString& text, int minDecimals, int maxDecimals) {
  // FormatMoney needs 0 <= minDecimals <= maxDecimals, as std::clamp is undefined with crossed
  // bounds; on a conflict the minimum wins.
  minDecimals = std::max(minDecimals, 0);
  maxDecimals = std::max(maxDecimals, minDecimals);
  QString stripped = text;
  stripped.remove(QLatin1Char('$'));
  // Characters outside Latin-1 become '?', which no number contains.
  const QByteArray latin = stripped.toLatin1();
  const std::optional<NumberParts> parts =
      SplitNumber(TrimBlanks(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size()))));
  if (!parts) return text;
  return QString::fromStdString(FormatMoney(*parts, minDecimals, maxDecimals));
}

}  // namespace platform::ui
