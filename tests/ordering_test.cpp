#include "ordering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "stable_order.h"
#include "test_util.h"

namespace Parlomar {
namespace {

// A coarser order, under which records of different handles are equivalent.
bool by_length(const Message& first, const Message& second) {
  return effective_handle(first).size() < effective_handle(second).size();
}

std::vector<std::int64_t> rowids(const std::vector<const Message*>& order) {
  std::vector<std::int64_t> rowids;
  for (const Message* m : order) rowids.push_back(m->rowid);
  return rowids;
}

TEST(OrderMessages, IsTheStableSortByTheLessThanGiven) {
  std::vector<std::string> interleaved;  // over 16 records, where an unstable sort shows
  for (int i = 0; i < 40; ++i) interleaved.push_back(i % 3 ? "b" : "a");
  std::vector<std::string> colliding = test::colliding_handles(500);
  std::reverse(colliding.begin(), colliding.end());
  for (int i = 0; i < 500; i += 7) colliding.push_back(colliding[static_cast<std::size_t>(i)]);
  // They all share one slot of the order's table of recent records, so their
  // classes are found in the tree.
  const std::hash<std::string_view> hash;
  for (const std::string& handle : colliding) ASSERT_EQ(hash(handle), hash(colliding[0])) << test::escaped(handle);

  const struct {
    const char* name;
    std::vector<std::string> handles;
  } cases[] = {
      {"none", {}},
      {"one", {"x"}},
      {"all empty", {"", "", "", ""}},
      {"empty is Unknown", {"Unknownx", "", "a", "Unknown", "+1", "", "Unknow"}},
      {"prefixes", {"abc", "ab", "a", "abcd", "ab", ""}},
      {"unsigned bytes", {"\xC3\xA9", "z", "\x80", "\x7F", "\xFF\x01", "\xFF"}},
      {"equal handles interleaved", interleaved},
      {"hash collisions", colliding},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Message_list list;
    test::append_handles(list, c.handles);
    EXPECT_EQ(rowids(order_messages(list, test::by_handle)), rowids(test::stable_order(list, test::by_handle)));
    EXPECT_EQ(rowids(order_messages(list, by_length)), rowids(test::stable_order(list, by_length)));
  }
}

}  // namespace
}  // namespace Parlomar
