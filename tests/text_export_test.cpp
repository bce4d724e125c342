/*
 * Tests the text export: the date field each message gets, and the sms.txt file written from
 * messages in the given order. The message helper builds records from plain strings, field returns
 * a formatted date as a string, and the Export fixture runs each test in a fresh folder under UTC,
 * then reads back the file written.
 */
#include "text_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "test_util.h"

namespace Parlomar {
namespace {

Message message(const std::string& handle, std::int64_t from_me, std::int64_t date, const std::string& text) {
  Message m;
  m.handle = test::to_bytes<Bytes>(handle);
  m.is_from_me = from_me;
  m.date = date;
  m.text = test::to_bytes<Bytes>(text);
  return m;
}

// Keeps exactly the length format_date_field returns, so an empty field shows as just its tab.
std::string field(std::int64_t date) {
  char buffer[32];
  const std::size_t length = format_date_field(date, buffer, sizeof buffer);
  return std::string(buffer, length);
}

TEST(DateField, ShowsTheLocalMinuteOfEveryDate) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  // Dates count seconds from 2001-01-01 00:00 UTC: 479466300 is 5549 days plus 32700 s, giving
  // 12.03.2016 09:05. Values past 31556908799 are read as nanoseconds, and dates before 1970 give
  // only the tab.
  const struct {
    const char* tz;
    std::int64_t date;
    const char* expected;
  } cases[] = {
      {"UTC0", 0, "01.01.2001 00:00\t"},
      {"XXX-1", 0, "01.01.2001 01:00\t"},
      {"XXX5", 0, "31.12.2000 19:00\t"},
      {"UTC0", 59, "01.01.2001 00:00\t"},
      {"UTC0", 60, "01.01.2001 00:01\t"},
      {"UTC0", -1, "31.12.2000 23:59\t"},
      {"UTC0", -86400, "31.12.2000 00:00\t"},
      {"UTC0", -978307200, "01.01.1970 00:00\t"},
      {"UTC0", 479466300, "12.03.2016 09:05\t"},
      // The last second converted as seconds, and the first taken as nanoseconds.
      {"UTC0", 31556908799, "31.12.3000 23:59\t"},
      {"UTC0", 31556908800, "01.01.2001 00:00\t"},
      {"UTC0", 479466300000000000, "12.03.2016 09:05\t"},
      {"UTC0", max, "11.04.2293 23:47\t"},
      {"UTC0", -978307201, "\t"},
      {"UTC0", min, "\t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.date));
    // Each case sets TZ in its own guard, restored when the iteration ends.
    test::Env_guard tz("TZ", c.tz);
    EXPECT_EQ(field(c.date), c.expected);
  }
}

// Writes `messages` in the order given.
void write(const std::vector<Message>& messages) {
  // The pointers point into `messages`, which outlives the call to write_export.
  std::vector<const Message*> ordered;
  for (const Message& m : messages) ordered.push_back(&m);
  write_export(ordered);
}

struct Export : ::testing::Test {
  test::Scoped_temp_dir dir;
  // Member order matters: dir exists before cwd enters it, and cwd is destroyed first, so the
  // folder is left before it is removed.
  test::Cwd_guard cwd{dir.path()};
  test::Env_guard tz{"TZ", "UTC0"};
  std::string written() { return test::read_file(dir.path() + "/sms.txt").value_or("<none>"); }
};

TEST_F(Export, WritesTheRecordsByteForByte) {
  write({message("+15550100", 1, 479466300, "See you at 8"),
                message("+15550100", 0, 479466450, "OK\nBye"), message("", 0, 0, "")});
  // The records of the sample backup, as its reading gives them.
  EXPECT_EQ(std::string(test::sample_sms).size(), 111u);
  EXPECT_EQ(test::escaped(written()), test::escaped(test::sample_sms));
}

TEST_F(Export, SeparatesExactlyWhereTheEffectiveHandleChanges) {
  write({message("", 1, 0, "a"), message("Unknown", -1, 0, "b"), message("a", 2, 0, "c\r\n\t"),
                message("ab", 0, -978307201, "d"), message("AB", 0, 0, "e"), message("AB", 0, 0, "f"),
                message("a", 0, 0, "g")});
  // Any nonzero is_from_me gives S, and 0 gives R. An empty handle is shown as Unknown and groups
  // with it, and handles compare case-sensitively. A blank line goes between groups.
  const std::string expected =
      "Unknown\tS\t01.01.2001 00:00\ta\r\n"
      "Unknown\tS\t01.01.2001 00:00\tb\r\n"
      "\r\n"
      "a\tS\t01.01.2001 00:00\tc\r\n\t\r\n"
      "\r\n"
      "ab\tR\t\td\r\n"
      "\r\n"
      "AB\tR\t01.01.2001 00:00\te\r\n"
      "AB\tR\t01.01.2001 00:00\tf\r\n"
      "\r\n"
      "a\tR\t01.01.2001 00:00\tg\r\n";
  EXPECT_EQ(test::escaped(written()), test::escaped(expected));
}

TEST_F(Export, ReplacesAnEarlierLongerExportAndWritesNothingForNoMessages) {
  test::write_file("sms.txt", std::string(1000, 'x'));
  write({message("h", 0, 0, "")});
  EXPECT_EQ(written(), "h\tR\t01.01.2001 00:00\t\r\n");
  // Writing no messages truncates the earlier file to empty.
  write({});
  EXPECT_EQ(written(), "");
}

TEST_F(Export, ReportsAFileThatCannotBeCreated) {
  // A folder named sms.txt makes creation fail, so the process exits with code 1.
  test::make_dirs("sms.txt");
  EXPECT_EXIT(write({}), ::testing::ExitedWithCode(1),
              ::testing::Eq("Error: Unable to create output file: sms.txt\n"));
}

}  // namespace
}  // namespace Parlomar
