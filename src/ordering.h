// Orders the message list for the export: a stable sort by a less-than,
// given as the order in which to write the records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "message.h"

namespace Parlomar {

/// The records of `list` as a stable sort by `less` would order them, as
/// pointers into the list: records equivalent under `less` (neither is less
/// than the other) keep their read order. `less` must be a strict weak order.
/// Takes O(n log k) calls of `less` for n records in k classes of equivalent
/// records, whatever the records hold.
template <class Less>
std::vector<const Message*> order_messages(const Message_list& list, Less less) {
  // Moving the records themselves into place is slow, as each move lands far
  // from the one before. A backup holds few handles and many messages, so
  // each record's class is looked up in a tree ordered by `less`, and the
  // records are counted into place by the rank of their class. A tree, not
  // a hash table: no set of handles can make its lookups slow. A small table
  // keyed by the hash of the handle remembers a recent record of each class
  // and spares most lookups; handles that share a hash only miss it.
  const auto& records = list.records;
  const auto by_less = [&less](const Message* first, const Message* second) { return less(*first, *second); };
  std::map<const Message*, std::uint32_t, decltype(by_less)> classes(by_less);  // first record -> class id
  struct Recent {
    const Message* record = nullptr;
    std::uint32_t id = 0;
  };
  std::array<Recent, 1024> recent{};
  const std::hash<std::string_view> hash;
  std::vector<std::uint32_t> class_of(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Message& record = records[i];
    const Bytes& handle = effective_handle(record);
    Recent& slot = recent[hash({reinterpret_cast<const char*>(handle.data()), handle.size()}) % recent.size()];
    if (!slot.record || less(record, *slot.record) || less(*slot.record, record))
      slot = {&record, classes.try_emplace(&record, static_cast<std::uint32_t>(classes.size())).first->second};
    class_of[i] = slot.id;
  }

  // Where each class's records begin in the order: the counts of all
  // classes ranked before it.
  std::vector<std::size_t> next(classes.size());
  for (const std::uint32_t id : class_of) ++next[id];
  std::size_t start = 0;
  for (const auto& entry : classes) {
    const std::size_t count = next[entry.second];
    next[entry.second] = start;
    start += count;
  }
  std::vector<const Message*> order(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) order[next[class_of[i]]++] = &records[i];
  return order;
}

}  // namespace Parlomar
