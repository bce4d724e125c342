// The Windows platform layer against the system it runs on (Wine here): what
// the listing, the file probe, the time conversions and the console give.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "file_state_cases.h"
#include "platform.h"
#include "scratch.h"

namespace Parlomar {
namespace {

namespace fs = std::filesystem;
using test::Scratch;

FILETIME file_time(WORD year, WORD month, WORD day, WORD hour, WORD minute) {
  SYSTEMTIME utc{};
  utc.wYear = year;
  utc.wMonth = month;
  utc.wDay = day;
  utc.wHour = hour;
  utc.wMinute = minute;
  FILETIME time;
  SystemTimeToFileTime(&utc, &time);
  return time;
}

TEST(PlatformWin32, RoamingDirectoryIsTheProfilesAppData) {
  std::wstring path;
  ASSERT_TRUE(roaming_directory(path));
  // The environment names the same folder, by another route.
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  ASSERT_NE(appdata, nullptr);
  EXPECT_EQ(path, appdata);
  EXPECT_NE(path.back(), L'\\');
  EXPECT_TRUE(fs::is_directory(path));
}

TEST(PlatformWin32, ListingGivesEveryEntryOnceWithItsKind) {
  Scratch scratch;
  fs::create_directory(scratch.dir() + L"backup");
  fs::create_directory(scratch.dir() + L".hidden");
  fs::create_directory(scratch.dir() + L"Gr\u00fc\u00dfe \u4e2d %41 #1");
  scratch.file(L"file.db");
  scratch.file(L"noextension");

  std::map<std::wstring, bool> seen;
  int visits = 0;
  ASSERT_TRUE(list_directory(scratch.dir(), [&](const std::wstring& name, bool is_directory) {
    ++visits;
    seen[name] = is_directory;
  }));
  const std::map<std::wstring, bool> expected = {
      {L".", true},           {L"..", true},           {L"backup", true},
      {L".hidden", true},     {L"Gr\u00fc\u00dfe \u4e2d %41 #1", true},
      {L"file.db", false},    {L"noextension", false},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(visits, 7);
}

TEST(PlatformWin32, ListingOfAFolderWithOneEntry) {
  // The entry that starts the listing counts like every later one.
  Scratch scratch;
  fs::create_directory(scratch.dir() + L"only");
  std::map<std::wstring, bool> seen;
  ASSERT_TRUE(list_directory(scratch.dir() + L"only\\",
                             [&](const std::wstring& name, bool is_directory) { seen[name] = is_directory; }));
  EXPECT_EQ(seen, (std::map<std::wstring, bool>{{L".", true}, {L"..", true}}));
}

TEST(PlatformWin32, ListingFailsWithoutAFolder) {
  Scratch scratch;
  scratch.file(L"plain");
  for (const std::wstring& root : {scratch.dir() + L"missing\\", scratch.dir() + L"plain\\"}) {
    SCOPED_TRACE(std::string(root.begin(), root.end()));
    bool visited = false;
    EXPECT_FALSE(list_directory(root, [&](const std::wstring&, bool) { visited = true; }));
    EXPECT_FALSE(visited);
  }
}

TEST(PlatformWin32, ModifiedTimeIsTheLastWriteInLocalTime) {
  Scratch scratch;
  const std::wstring path = scratch.file(L"sms \u00e9 #%.db");
  {
    // The last access differs from the last write, so a mix-up shows (the
    // creation time only where the file system keeps one: not under Wine).
    const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const FILETIME created = file_time(2001, 2, 3, 4, 5);
    const FILETIME accessed = file_time(2020, 12, 24, 18, 0);
    const FILETIME written = file_time(2016, 3, 5, 22, 59);
    ASSERT_TRUE(SetFileTime(file, &created, &accessed, &written));
    CloseHandle(file);
  }
  System_time modified{};
  ASSERT_TRUE(file_modified_time(path, modified));
  // Back to UTC by the inverse conversion: the instant written, to the minute.
  SYSTEMTIME utc{};
  ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &modified, &utc));
  EXPECT_EQ(utc.wYear, 2016);
  EXPECT_EQ(utc.wMonth, 3);
  EXPECT_EQ(utc.wDay, 5);
  EXPECT_EQ(utc.wHour, 22);
  EXPECT_EQ(utc.wMinute, 59);
}

TEST(PlatformWin32, ModifiedTimeFailsForWhatCannotBeOpenedToRead) {
  Scratch scratch;
  fs::create_directory(scratch.dir() + L"folder");
  System_time modified{};
  EXPECT_FALSE(file_modified_time(scratch.dir() + L"missing", modified));
  EXPECT_FALSE(file_modified_time(scratch.dir() + L"folder", modified));

  // Another handle that writes: read sharing alone does not admit it.
  const std::wstring path = scratch.file(L"busy");
  const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(file_modified_time(path, modified));
  CloseHandle(writer);

  // A reader that shares reading does not keep it out, and the probe lets go.
  const HANDLE reader =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(file_modified_time(path, modified));
  CloseHandle(reader);
  EXPECT_TRUE(DeleteFileW(path.c_str()));
}

std::uint64_t ticks(const FILETIME& time) { return std::uint64_t{time.dwHighDateTime} << 32 | time.dwLowDateTime; }

// Sets the last-write time of `path` to 2016-03-05 22:59 UTC plus `after`
// nanoseconds, in whole 100 ns ticks as FILETIME holds it, and gives what
// the file's attributes then read, in nanoseconds past that minute. (MinGW's
// std::filesystem keeps whole seconds only.)
std::int64_t set_written(const std::wstring& path, std::int64_t after) {
  const HANDLE file =
      CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  const std::uint64_t minute = ticks(file_time(2016, 3, 5, 22, 59));
  const std::uint64_t time = minute + static_cast<std::uint64_t>(after / 100);
  const FILETIME written{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes));
  return (static_cast<std::int64_t>(ticks(attributes.ftLastWriteTime)) - static_cast<std::int64_t>(minute)) * 100;
}

TEST(PlatformWin32, FileStateShowsAChangeInEachFactAlone) {
  Scratch scratch;
  const std::wstring path = scratch.dir() + L"db";
  expect_each_fact_to_show_a_change(path, set_written);

  // Another handle that writes: read sharing alone does not admit it.
  const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  File_state state;
  EXPECT_FALSE(file_state(path, state));
  CloseHandle(writer);
  EXPECT_FALSE(file_state(scratch.dir() + L"missing", state));
}

TEST(PlatformWin32, FileStateShowsTheFinestStepOfTheLastWriteTime) {
  Scratch scratch;
  expect_the_finest_time_step_to_show(scratch.dir() + L"db", set_written);
}

TEST(PlatformWin32, LocalTimeCoversTheRuntimesRange) {
  // 2016-03-05 22:59 UTC, then local: a day and a half either side at most.
  std::tm local{};
  ASSERT_TRUE(local_time(1457218740, local));
  EXPECT_EQ(local.tm_year, 116);
  EXPECT_EQ(local.tm_mon, 2);
  EXPECT_GE(local.tm_mday, 5);
  EXPECT_LE(local.tm_mday, 6);
  EXPECT_EQ(local.tm_min, 59);

  // msvcrt's 64-bit conversion knows nothing before 1970 or after 3000.
  EXPECT_TRUE(local_time(32503680000, local));  // 3000-01-01 00:00 UTC
  EXPECT_EQ(local.tm_year + 1900, local.tm_mon == 0 && local.tm_mday == 1 ? 3000 : 2999);
  EXPECT_FALSE(local_time(-86400 * 2, local));
  EXPECT_FALSE(local_time(32535291000, local));  // 3001-01-02
}

// A file in the temporary folder named after the running test: a death
// test's child runs the test again up to the statement, and must find the
// same file as its parent.
std::wstring test_file() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  return std::wstring(temp, length) + L"quenwick-" + std::wstring(name.begin(), name.end()) + L".txt";
}

// Standard output in a child whose stdout is a file: the runtime's text mode
// and code page decide the bytes; the first refused character ends all output.
std::string console_bytes(const std::wstring& first, const std::wstring& second) {
  const std::wstring path = test_file();
  EXPECT_EXIT(
      {
        if (!_wfreopen(path.c_str(), L"w", stdout)) std::exit(2);
        console_write(first);
        console_write(second);
        console_flush();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::string bytes = test::read_file(path).value_or("");
  DeleteFileW(path.c_str());
  return bytes;
}

TEST(PlatformWin32, ConsoleWritesTextModeBytes) {
  EXPECT_EQ(console_bytes(L"1. Modified: 5.3.2016\n", L"x \u00e9\n"), "1. Modified: 5.3.2016\r\nx \xe9\r\n");
}

TEST(PlatformWin32, ConsoleStaysFailedAfterARefusedCharacter) {
  EXPECT_EQ(console_bytes(L"ab\u4e2dcd\n", L"more\n"), "ab");
}

TEST(PlatformWin32, ConsoleReadsTextModeCharacters) {
  Scratch scratch;
  const std::wstring path = scratch.file(L"in.txt", "2\r\n \xe9\x1a" "z");
  ASSERT_NE(_wfreopen(path.c_str(), L"r", stdin), nullptr);
  std::wstring read;
  for (long unit = console_read(); unit != -1; unit = console_read()) read += static_cast<wchar_t>(unit);
  // CR LF comes as LF; Ctrl-Z ends text-mode input.
  EXPECT_EQ(read, L"2\n \u00e9");
  std::fclose(stdin);
}

}  // namespace
}  // namespace Parlomar
