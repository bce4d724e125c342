// The date field of a record against a reference built from the C library,
// for every 64-bit date (local time UTC):
//   date < -978307200                 -> the TAB alone (before 1970);
//   date > 31556908799 (past 3000)    -> date / 10^9 seconds (nanoseconds);
//   otherwise                         -> date seconds;
// each counted from 2001-01-01 and shown as "%02d.%02d.%d %02d:%02d\t".
// Input: the date's eight bytes, then the buffer size (1 to 32); a short
// buffer must get no byte past its end and a terminated prefix.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "check.h"
#include "text_export.h"

namespace {

using fuzz::require;

const std::int64_t epoch_2001 = 978307200;

std::string reference(std::int64_t date) {
  std::int64_t t;
  if (date < -epoch_2001) return "\t";
  if (date > 32535215999 - epoch_2001) t = date / 1000000000 + epoch_2001;
  else t = date + epoch_2001;
  const std::time_t seconds = static_cast<std::time_t>(t);
  std::tm utc{};
  if (!gmtime_r(&seconds, &utc)) return "\t";
  char text[64];
  std::snprintf(text, sizeof text, "%02d.%02d.%d %02d:%02d\t", utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900,
                utc.tm_hour, utc.tm_min);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC0", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t bytes[9] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  std::int64_t date;
  std::memcpy(&date, bytes, sizeof date);
  const std::string expected = reference(date);

  char field[32];
  const std::size_t length = Parlomar::format_date_field(date, field, sizeof field);
  require(length == std::strlen(field), "the length is not that of the text");
  require(std::string(field, length) == expected, "the field differs from the reference");

  // A buffer of exactly `room` bytes on the heap, so that one byte past it shows.
  const std::size_t room = size >= 9 ? bytes[8] % 32 + 1 : 32;
  const std::unique_ptr<char[]> small(new char[room]);
  const std::size_t short_length = Parlomar::format_date_field(date, small.get(), room);
  require(short_length < room && small[short_length] == '\0', "no terminator within the buffer");
  const std::string cut(small.get(), short_length);
  require(cut == "\t" || expected.compare(0, cut.size(), cut) == 0, "a short field is no part of the field");
  return 0;
}
