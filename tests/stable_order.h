// The reference that the tests and fuzz targets hold the program's ordering
// to: what std::stable_sort makes of the message list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "message.h"

namespace test {

/// The program's order: the unsigned bytes of the effective handles.
inline bool by_handle(const Parlomar::Message& first, const Parlomar::Message& second) {
  return Parlomar::effective_handle(first) < Parlomar::effective_handle(second);
}

/// The records of `list` in the order that std::stable_sort by `less` gives.
template <class Less>
std::vector<const Parlomar::Message*> stable_order(const Parlomar::Message_list& list, Less less) {
  std::vector<const Parlomar::Message*> order;
  for (const Parlomar::Message& m : list.records) order.push_back(&m);
  std::stable_sort(order.begin(), order.end(),
                   [&less](const Parlomar::Message* a, const Parlomar::Message* b) { return less(*a, *b); });
  return order;
}

/// Appends a record for each handle, in this order, rowids counting on.
inline void append_handles(Parlomar::Message_list& list, const std::vector<std::string>& handles) {
  for (const std::string& handle : handles) {
    Parlomar::Message message{static_cast<std::int64_t>(list.records.size()) + 1, Parlomar::Bytes(&list.storage), 0,
                              Parlomar::Bytes(&list.storage), 0};
    message.handle.assign(handle.begin(), handle.end());
    list.records.push_back(message);
  }
}

}  // namespace test
