#pragma once
// Copying texts into the fixed-size fields of the engine's records.
#include <cstddef>
#include <cstring>
#include <string_view>

namespace platform {

// Copies at most maxLength characters of text (stopping at its end) into a
// fixed field and terminates it; the field never overflows. A null text
// empties the field.
template <std::size_t N>
void CopyCut(char (&field)[N], const char* text, std::size_t maxLength = N - 1) {
  const std::size_t limit = maxLength < N - 1 ? maxLength : N - 1;
  const std::size_t length = text != nullptr ? strnlen(text, limit) : 0;
  if (length != 0) std::memcpy(field, text, length);
  field[length] = '\0';
}

// As CopyCut, for a text with a known length.
template <std::size_t N>
void CopyCut(char (&field)[N], std::string_view text) {
  const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
  if (length != 0) std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// Overwrites a secret's bytes in a way the compiler keeps.
inline void WipeBytes(char* bytes, std::size_t size) {
  volatile char* target = bytes;
  for (std::size_t i = 0; i < size; ++i) target[i] = '\0';
}

}  // namespace platform
