#pragma once
// Records the order manager keeps for the configuration server's data.
#include <cstdint>

// A customer of the broker (value of the customers map, keyed by account).
struct CustomerRecord {
  double buyingPower = 0;
  double secondFigure = 0;
  std::int32_t wholeNumber = 0;
  char firmId[10] = "";
  char customerCode = 'A';
};

// A pending order reported by the configuration server (keyed by the
// executor order id). Zero-filled.
struct PendingOrderRecord {
  char clientId[11];
  char executorOrderId[11];
  char symbol[48];
  char firstSide;
  char price[16];
  char quantityText[10];
  char network[10];
  char field7[10];
  char time[30];
  char doneShares1[10];
  char doneShares2[10];
  char doneShares3[10];
  char field12[10];
  char field13[30];
  std::int32_t quantity;
  char side;
};

// Normal client mode only: an order the executor reported pending.
struct ExecutorPendingRecord {
  char clientId[10] = "";
  char executorOrderId[11] = "";
  char network[5] = "";
  char contra[5] = "";
  char price[20] = "";
  char symbol[48] = "";
  char orderTime[20] = "";
  char side = 0;
  std::uint32_t quantity = 0;
  char quantityText[12] = "";
};

// Normal client mode only: one execution in arrival order.
struct ExecutionRecord {
  char executorOrderId[11] = "";
  char contra[5] = "";
  char price[20] = "";
  std::uint32_t quantity = 0;
  char quantityText[12] = "";
  char time[20] = "";
  char symbol[48] = "";
  char side = 0;
};
