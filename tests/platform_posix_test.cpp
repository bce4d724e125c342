/*
 * Checks the POSIX platform layer against the real system: the block memory resource across sizes
 * and alignments, the roaming-data folder chosen from XDG_DATA_HOME and HOME, directory listing
 * with links followed, and a file's local last-write time and file state. Each test builds its
 * input on disk or in the environment through guards that undo it on scope exit, calls the layer,
 * and compares the result with values worked out from that input. The file-state tests hand
 * set_written to shared case helpers, which use it to move the last-write time by a chosen number
 * of nanoseconds.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "file_state_cases.h"
#include "platform.h"
#include "scratch.h"
#include "test_util.h"
#include "text.h"

namespace Parlomar {
namespace {

// Blocks of sizes on both sides of the 2 MiB unit: each is aligned as
// asked, fully usable, and keeps its bytes while the others come and go.
TEST(BlockMemory, GivesUsableBlocksOfAnySize) {
  // Every block is allocated before any is written, so if the resource handed out overlapping
  // ranges, one block's fill below would overwrite another's.
  std::pmr::memory_resource* memory = block_memory();
  const std::size_t unit = std::size_t{2} << 20;
  struct Block {
    std::size_t size, alignment;
    unsigned char* bytes;
  };
  std::vector<Block> blocks;
  // Five sizes times three alignments give fifteen blocks; one byte, one below the unit, the unit
  // itself, one above it, and an odd multi-unit size cover both edges of the unit.
  for (const std::size_t size : {std::size_t{1}, unit - 1, unit, unit + 1, 5 * unit + 3})
    for (const std::size_t alignment : {std::size_t{1}, std::size_t{16}, std::size_t{4096}})
      blocks.push_back({size, alignment, static_cast<unsigned char*>(memory->allocate(size, alignment))});
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i].bytes) % blocks[i].alignment, 0u);
    // Block i is filled with the value i + 1, so blocks 0 to 14 hold 1 to 15 and no two blocks
    // share a fill.
    std::memset(blocks[i].bytes, static_cast<int>(i + 1), blocks[i].size);
  }
  // Every even-indexed block is freed before the odd ones are checked, which shows that releasing
  // a block leaves the blocks still held untouched.
  for (std::size_t i = 0; i < blocks.size(); i += 2) memory->deallocate(blocks[i].bytes, blocks[i].size, blocks[i].alignment);
  for (std::size_t i = 1; i < blocks.size(); i += 2) {
    const Block& b = blocks[i];
    EXPECT_EQ(b.bytes[0], i + 1);
    EXPECT_EQ(b.bytes[b.size - 1], i + 1);
    // Counting every byte, not only the two ends, also catches a block that is only partly usable
    // or partly overwritten.
    EXPECT_EQ(std::count(b.bytes, b.bytes + b.size, static_cast<unsigned char>(i + 1)), static_cast<long>(b.size));
    memory->deallocate(b.bytes, b.size, b.alignment);
  }
}

// Per the cases, a usable XDG_DATA_HOME must be absolute and loses its trailing slashes, so "/"
// becomes the empty path; otherwise a non-empty HOME, also trimmed, gets .local/share appended,
// and with neither usable the lookup fails.
TEST(RoamingDirectory, FollowsXdgDataHomeThenHome) {
  const std::optional<std::string> unset;
  const struct {
    std::optional<std::string> xdg, home;
    const char* expected;  // nullptr: the lookup fails
  } cases[] = {
      {"/data", "/home/u", "/data"},
      {"/data/", "/home/u", "/data"},
      {"/data//", unset, "/data"},
      {"/", unset, ""},
      {"relative", "/home/u", "/home/u/.local/share"},
      {"", "/home/u/", "/home/u/.local/share"},
      {unset, "/home/u", "/home/u/.local/share"},
      {"relative", unset, nullptr},
      {"", "", nullptr},
      {unset, unset, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("<unset>") + " | " + c.home.value_or("<unset>"));
    // The guard sets or unsets both variables for this case and restores their earlier values when
    // the iteration ends.
    test::Env_guard env({{"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}});
    std::wstring path;
    const bool found = roaming_directory(path);
    EXPECT_EQ(found, c.expected != nullptr);
    // The path is compared only when one was found, so an unexpected success is reported once, by
    // the check above, and not a second time here.
    if (c.expected && found) {
      EXPECT_EQ(to_utf8(path), c.expected);
    }
  }
}

TEST(ListDirectory, GivesEveryEntryWithLinksFollowed) {
  test::Scoped_temp_dir dir;
  const std::string root = dir.path() + "/";
  test::make_dirs(root + "d");
  test::write_file(root + "f", "");
  // Links to a folder, to a file and to nothing show that entries are classed by what a link
  // points at; the dangling link has no target, so it counts as not a folder.
  symlink((root + "d").c_str(), (root + "link-to-d").c_str());
  symlink((root + "f").c_str(), (root + "link-to-f").c_str());
  symlink((root + "missing").c_str(), (root + "dangling").c_str());
  // A name holding a byte that is not valid UTF-8 must come back unchanged after the conversion to
  // a wide string and back again.
  test::write_file(root + "caf\xC3\xA9 \xFF", "");

  std::vector<std::pair<std::string, bool>> entries;
  ASSERT_TRUE(list_directory(from_utf8(root), [&](const std::wstring& name, bool is_directory) {
    entries.emplace_back(to_utf8(name), is_directory);
  }));
  // Entry order is up to the system, so entries are sorted before comparing; the expected list
  // includes . and .. as folders.
  std::sort(entries.begin(), entries.end());
  const std::vector<std::pair<std::string, bool>> expected = {
      {".", true}, {"..", true}, {"caf\xC3\xA9 \xFF", false}, {"d", true},
      {"dangling", false}, {"f", false}, {"link-to-d", true}, {"link-to-f", false}};
  EXPECT_EQ(entries, expected);

  // Listing fails both for a missing folder and for a path that names a regular file.
  EXPECT_FALSE(list_directory(from_utf8(root + "missing/"), [](const std::wstring&, bool) {}));
  EXPECT_FALSE(list_directory(from_utf8(root + "f/"), [](const std::wstring&, bool) {}));
}

TEST(FileModifiedTime, GivesTheLocalLastWriteTimeOfRegularFilesOnly) {
  test::Scoped_temp_dir dir;
  const std::string file = dir.path() + "/db";
  test::write_file(file, "x");
  // The first entry leaves the access time as it is; the second sets the modification time with a
  // quarter-second fraction, so the milliseconds can be checked.
  const timespec times[2] = {{0, UTIME_OMIT}, {1457773500, 250000000}};  // 2016-03-12 09:05:00.25 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  // A TZ of XXX5 puts local time five hours behind UTC, so the UTC hour 9 reads back as hour 4;
  // Env_guard also calls tzset so the new zone takes effect.
  test::Env_guard tz("TZ", "XXX5");
  System_time modified{};
  ASSERT_TRUE(file_modified_time(from_utf8(file), modified));
  EXPECT_EQ(modified.wYear, 2016);
  EXPECT_EQ(modified.wMonth, 3);
  EXPECT_EQ(modified.wDay, 12);
  EXPECT_EQ(modified.wHour, 4);
  EXPECT_EQ(modified.wMinute, 5);
  EXPECT_EQ(modified.wMilliseconds, 250);

  // Only regular files count: a folder, a missing path and a FIFO all give false.
  EXPECT_FALSE(file_modified_time(from_utf8(dir.path()), modified));
  EXPECT_FALSE(file_modified_time(from_utf8(dir.path() + "/missing"), modified));
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  EXPECT_FALSE(file_modified_time(from_utf8(dir.path() + "/fifo"), modified));
}

// Sets the last-write time of `path` to 2016-03-12 09:05 UTC plus `after`
// nanoseconds and gives what stat then reads, in nanoseconds past that minute.
std::int64_t set_written(const std::wstring& path, std::int64_t after) {
  // The offset is split into whole seconds added to the base minute and leftover nanoseconds, so
  // an offset of 1500000000 sets 1 second and 500000000 nanoseconds.
  const std::time_t minute = 1457773500;
  const std::string name = to_utf8(path);
  const timespec times[2] = {{0, UTIME_OMIT},
                             {minute + after / nanoseconds_per_second, after % nanoseconds_per_second}};
  EXPECT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  struct stat info {};
  EXPECT_EQ(stat(name.c_str(), &info), 0);
  // The value returned is what the filesystem kept, which may be coarser than what was asked, so
  // callers compare against it and not against the requested offset.
  return (info.st_mtim.tv_sec - minute) * nanoseconds_per_second + info.st_mtim.tv_nsec;
}

TEST(FileState, ShowsAChangeInEachFactAlone) {
  test::Scratch scratch;
  // The shared helper changes one fact of the db file at a time through set_written and expects
  // file_state to show each change; a missing file must make file_state fail.
  expect_each_fact_to_show_a_change(scratch.dir() + L"db", set_written);
  File_state state;
  EXPECT_FALSE(file_state(scratch.dir() + L"missing", state));
}

TEST(FileState, ShowsTheFinestStepOfTheLastWriteTime) {
  test::Scratch scratch;
  expect_the_finest_time_step_to_show(scratch.dir() + L"db", set_written);
}

}  // namespace
}  // namespace Parlomar
