/*
 * Draws a random non-zero 32-bit key on the first call and returns that same key from then on.
 */
#include "engine/access_key.h"

#include <random>

namespace {

std::uint32_t DrawKey() {
  std::random_device source;
  std::uniform_int_distribution<std::uint32_t> any;
  std::uint32_t key = 0;
  while (key == 0) key = any(source);
  return key;
}

}  // namespace

std::uint32_t InternalAccessKey() {
  static const std::uint32_t key = DrawKey();
  return key;
}
