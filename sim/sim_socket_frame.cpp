/*
 * Cuts '|'-separated messages into fields, cuts text into words, joins fields again, and checks or
 * masks text before it is sent or shown. The cutting functions return views into the caller's
 * characters, so that text must outlive the result, while MaskField and JoinFields build new
 * strings. No function here keeps state between calls.
 */
#include "sim/sim_socket_frame.h"

#include <cctype>

namespace sim {

std::vector<std::string_view> SplitFields(std::string_view message) {
  std::vector<std::string_view> fields;
  // The rest is pushed before the end test, so an empty message gives one empty field, never an
  // empty list.
  for (;;) {
    const size_t bar = message.find(kFieldSeparator);
    fields.push_back(message.substr(0, bar));
    if (bar == std::string_view::npos) return fields;
    message.remove_prefix(bar + 1);
  }
}

std::vector<std::string_view> TerminatedFields(std::string_view text) {
  std::vector<std::string_view> fields;
  for (size_t bar = text.find(kFieldSeparator); bar != std::string_view::npos;
       bar = text.find(kFieldSeparator)) {
    fields.push_back(text.substr(0, bar));
    text.remove_prefix(bar + 1);
  }
  return fields;
}

bool IsWireSafe(std::string_view text, bool allow_separator) {
  for (const char c : text) {
    if (c == kMessageEnd || c == '\r' || c == '\n' || c == '\0') return false;
    if (c == kFieldSeparator && !allow_separator) return false;
  }
  return true;
}

std::string MaskField(std::string_view message, size_t index) {
  // For example, "A|B|C" with index 1 gives "A|*****|C"; the fixed mask also hides the field's
  // length.
  const auto fields = SplitFields(message);
  if (fields.size() <= index) return std::string(message);
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += kFieldSeparator;
    out += i == index ? std::string_view("*****") : fields[i];
  }
  return out;
}

std::vector<std::string_view> SplitAtBlanks(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // Blanks at the end leave i equal to start, and no empty word is added.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string JoinFields(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += kFieldSeparator;
    out += fields[i];
  }
  return out;
}

}  // namespace sim
