// The quote book's symbol index against a plain map: inserts, finds and
// removals in random order, through table growth and probe chains.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "links/quote_symbol_index.h"

namespace {

TEST(QuoteSymbolIndex, AgreesWithAMapThroughRandomChanges) {
  links::SymbolIndex<int> index;
  std::map<std::string, int> model;  // the symbol texts stay in place in the map's nodes
  std::vector<std::string> names;
  for (int i = 0; i < 600; ++i) names.push_back("S" + std::to_string(i * 7919 % 1000));
  std::mt19937 random(11);
  for (int step = 0; step < 20000; ++step) {
    const std::string& name = names[random() % names.size()];
    const auto found = model.find(name);
    if (found == model.end()) {
      const auto placed = model.emplace(name, step).first;
      index.Insert(placed->first, &placed->second);
    } else if (random() % 2 == 0) {
      index.Erase(found->first);
      model.erase(found);
    }
    ASSERT_EQ(index.Size(), model.size());
    if (step % 97 == 0) {
      for (const std::string& probe : names) {
        const auto it = model.find(probe);
        ASSERT_EQ(index.Find(probe), it == model.end() ? nullptr : &it->second) << probe << " at " << step;
      }
    }
  }
}

TEST(QuoteSymbolIndex, EmptyAndCleared) {
  links::SymbolIndex<int> index;
  EXPECT_EQ(index.Find("IBM"), nullptr);
  index.Erase("IBM");
  int record = 1;
  const std::string symbol = "IBM";
  index.Insert(symbol, &record);
  EXPECT_EQ(index.Find("IBM"), &record);
  EXPECT_EQ(index.Find("IB"), nullptr);
  index.Clear();
  EXPECT_EQ(index.Find("IBM"), nullptr);
  EXPECT_EQ(index.Size(), 0u);
}

}  // namespace
