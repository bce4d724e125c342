// The cases of file_state shared by both platforms' tests: a write shows in
// any one of the three facts alone, the size, the last-write time and the
// change counter in the header; bytes that are not the counter do not.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixture.h"
#include "platform.h"

namespace Parlomar {

constexpr std::int64_t nanoseconds_per_second = 1000000000;

/// Each platform's test gives the cases a file to write and its own
/// `written(path, after)`: it sets the file's last-write time to a fixed whole
/// second plus `after` nanoseconds and gives the time the file system then
/// holds, in nanoseconds past that second. It reads the time by the system's
/// own call, not by file_state: a file_state that drops the fraction must fail
/// a case, not make it skip.
using Written = std::int64_t (*)(const std::wstring& path, std::int64_t after);

/// The state of `path` once it holds `contents`, last written `after`
/// nanoseconds past the fixed second.
inline File_state state_with(const std::wstring& path, const std::string& contents, std::int64_t after,
                             Written written) {
  test::write_file(path, contents);
  written(path, after);
  File_state state;
  EXPECT_TRUE(file_state(path, state));
  return state;
}

inline void expect_each_fact_to_show_a_change(const std::wstring& path, Written written) {
  const std::string header(100, '\x01');
  const auto with = [](std::string contents, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i <= to; ++i) contents[i] = '\x02';
    return contents;
  };
  // A step that every file system keeps.
  const std::int64_t minute = 60 * nanoseconds_per_second;
  const struct {
    const char* change;
    std::string contents, changed;
    std::int64_t after;
    bool same;
  } cases[] = {
      {"none", header, header, 0, true},
      {"size", header, header + "x", 0, false},
      {"last-write time", header, header, minute, false},
      {"change counter, its first byte", header, with(header, 24, 24), 0, false},
      {"change counter, its last byte, the file's last", header.substr(0, 28), with(header.substr(0, 28), 27, 27), 0,
       false},
      // 27 bytes hold no counter: the state is the size and time alone.
      {"bytes 24 to 26 of a file that ends before the counter", header.substr(0, 27),
       with(header.substr(0, 27), 24, 26), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const File_state original = state_with(path, c.contents, 0, written);
    EXPECT_EQ(state_with(path, c.changed, c.after, written) == original, c.same);
  }
}

/// A writer that rewrites pages in place within one second changes neither
/// the size nor, in WAL mode, the counter: only the fraction of the time
/// shows it. Skips where the file system keeps whole seconds only.
inline void expect_the_finest_time_step_to_show(const std::wstring& path, Written written) {
  const std::string header(100, '\x01');
  const File_state original = state_with(path, header, 0, written);
  // Found by setting a time and reading it back: 1 ns on ext4 and tmpfs,
  // 100 ns on NTFS, 10 ms on exFAT.
  std::int64_t step = 1;
  while (step < nanoseconds_per_second && written(path, step) != step) step *= 10;
  if (step == nanoseconds_per_second) GTEST_SKIP() << "this file system keeps last-write times in whole seconds";
  SCOPED_TRACE("step " + std::to_string(step) + " ns");
  EXPECT_FALSE(state_with(path, header, step, written) == original);
}

}  // namespace Parlomar
