// The cases of file_state shared by both platforms' tests: a write shows in
// any one of the three facts alone, the size, the last-write time to the
// file system's finest unit, and the change counter in the header.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform.h"

namespace Parlomar {

/// `state_of(contents, later)` writes `contents` to one file, sets its
/// last-write time to a fixed instant, or one unit of the file system's
/// resolution after it when `later`, and gives the file's state.
template <class State_of>
void expect_each_fact_to_show_a_change(State_of state_of) {
  const std::string header(100, '\x01');
  std::string counter_changed = header;
  counter_changed[27] = '\x02';
  const File_state original = state_of(header, false);
  const struct {
    const char* change;
    std::string contents;
    bool later;
    bool same;
  } cases[] = {
      {"none", header, false, true},
      {"size", header + "x", false, false},
      {"last-write time", header, true, false},
      {"change counter", counter_changed, false, false},
      {"a file that ends before the counter", "short", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    EXPECT_EQ(state_of(c.contents, c.later) == original, c.same);
  }
}

}  // namespace Parlomar
