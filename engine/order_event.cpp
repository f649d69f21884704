/*
 * Zeroes the whole event record, so that texts never set read as empty, then fills two of them
 * through size-limited copies.
 */
#include "engine/order_event.h"

#include <cstring>

#include "engine/fixed_text.h"

namespace {

using platform::CopyCut;

}  // namespace

OrderEventInfo MakeEmptyEvent() {
  OrderEventInfo event;
  std::memset(&event, 0, sizeof event);
  return event;
}

void SetEventText(OrderEventInfo& event, const char* text) { CopyCut(event.text, text); }

void SetEventPrice(OrderEventInfo& event, const char* price) { CopyCut(event.price, price); }
