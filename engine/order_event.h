#pragma once
#include <cstdint>

// The record that goes with every order event, local reject and notice
// passed to the client callback. A plain record, copied whole.
struct OrderEventInfo {
  std::uint32_t quantity;   // shares the event concerns
  std::uint32_t remaining;  // the order's remaining after the event
  char price[20];           // price text of the event
  char eventCode;           // 'O','C','E','X','J','R','N','?' or a small number
  char text[66];            // message, cut to its first 65 characters
  char time[20];            // the order's orderTime at the event
  char lotCode[4];          // code carried into a position lot
};

// A zero-filled event.
OrderEventInfo MakeEmptyEvent();

// Copies a message into the event's text, cutting it to 65 characters.
void SetEventText(OrderEventInfo& event, const char* text);
// Copies a price text into the event's price field (at most 19 characters).
void SetEventPrice(OrderEventInfo& event, const char* price);
