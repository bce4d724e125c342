// order_messages against std::stable_sort with the same less-than, over any
// set of handles: the program's byte order of effective handles, and a
// coarser order under which records of different handles are equivalent.
//
// The input is read as a list of handles, each from one control byte:
//   kind 0: empty; 1: "Unknown"; 2: a prefix of the handle before (its
//   length from the next byte); 3: up to 15 bytes taken as they stand;
// then a byte that repeats the handle 1 to 64 times, for long runs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "message.h"
#include "ordering.h"
#include "stable_order.h"

namespace {

using fuzz::require;
using Parlomar::Message;

// Equivalent when the first bytes of their effective handles (never empty) match.
bool by_first_byte(const Message& first, const Message& second) {
  return Parlomar::effective_handle(first)[0] < Parlomar::effective_handle(second)[0];
}

std::vector<std::string> handles_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> handles;
  std::string handle;
  const auto next = [&](std::size_t& at) -> unsigned { return at < size ? data[at++] : 0; };
  for (std::size_t at = 0; at < size;) {
    const unsigned control = next(at);
    switch (control % 4) {
      case 0: handle.clear(); break;
      case 1: handle = "Unknown"; break;
      case 2: handle.resize(next(at) % (handle.size() + 1)); break;
      default: {
        const std::size_t length = std::min<std::size_t>(control / 4 % 16, size - at);
        handle.assign(reinterpret_cast<const char*>(data + at), length);
        at += length;
      }
    }
    for (unsigned repeat = next(at) % 64 + 1; repeat > 0; --repeat) handles.push_back(handle);
  }
  return handles;
}

void check_order(const Parlomar::Message_list& list, bool (*less)(const Message&, const Message&)) {
  require(Parlomar::order_messages(list, less) == test::stable_order(list, less), "the order differs from a stable sort");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Parlomar::Message_list list;
  test::append_handles(list, handles_of(data, size));
  check_order(list, test::by_handle);
  check_order(list, by_first_byte);
  return 0;
}
