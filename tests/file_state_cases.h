// The cases of file_state shared by both platforms' tests: a write shows in
// any one of the three facts alone, the size, the last-write time and the
// change counter in the header; bytes that are not the counter do not.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform.h"

namespace Parlomar {

/// `state_of(contents, later)` writes `contents` to one file, sets its
/// last-write time to a fixed instant, or one minute after it when `later`
/// (a step that every file system keeps), and gives the file's state.
template <class State_of>
void expect_each_fact_to_show_a_change(State_of state_of) {
  const std::string header(100, '\x01');
  const auto with = [](std::string contents, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i <= to; ++i) contents[i] = '\x02';
    return contents;
  };
  const struct {
    const char* change;
    std::string contents, changed;
    bool later;
    bool same;
  } cases[] = {
      {"none", header, header, false, true},
      {"size", header, header + "x", false, false},
      {"last-write time", header, header, true, false},
      {"change counter, its first byte", header, with(header, 24, 24), false, false},
      {"change counter, its last byte, the file's last", header.substr(0, 28), with(header.substr(0, 28), 27, 27),
       false, false},
      // 27 bytes hold no counter: the state is the size and time alone.
      {"bytes 24 to 26 of a file that ends before the counter", header.substr(0, 27),
       with(header.substr(0, 27), 24, 26), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const File_state original = state_of(c.contents, false);
    EXPECT_EQ(state_of(c.changed, c.later) == original, c.same);
  }
}

}  // namespace Parlomar
