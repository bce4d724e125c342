// The reader and the export together, over any database file: the bytes of
// the input become a backup's message database, which is read, ordered and
// written to sms.txt as one run of the program would.
//
// Every input must end either in an export whose bytes are exactly those of
// the records read, or in one of the reader's reported failures, with the
// earlier sms.txt left as it was. Never a crash, a hang or a sanitizer
// report, and the database file is left byte for byte as it was, with
// nothing created beside it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "message.h"
#include "ordering.h"
#include "reader.h"
#include "reported_failure.h"
#include "stable_order.h"
#include "test_util.h"
#include "text.h"
#include "text_export.h"

namespace {

using fuzz::fail;
using fuzz::require;

namespace fs = std::filesystem;
using Parlomar::Bytes;
using Parlomar::Message;

const std::wstring sms_file = L"/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28";

// Removed with everything in it when the fuzzer exits.
std::optional<test::Scoped_temp_dir> scratch;
std::string root, database, work, export_path;

std::set<std::string> entries(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// The backup is as it was: the same bytes, and no journal, WAL or lock file
// beside the database.
void require_backup_untouched(const std::string& input) {
  require(test::read_file(database) == input, "the database file changed");
  require(entries(root + "b") == std::set<std::string>{"3d"}, "a file appeared in the backup");
  require(entries(root + "b/3d") == std::set<std::string>{fs::path(database).filename().string()},
          "a file appeared beside the database");
}

bool is_primary_code(const std::wstring& digits) {
  if (digits.empty() || digits.size() > 2 || digits[0] == L'0') return false;
  for (const wchar_t c : digits)
    if (c < L'0' || c > L'9') return false;
  const int code = std::stoi(digits);
  return code >= 1 && code <= 28;  // SQLITE_ERROR .. SQLITE_WARNING
}

bool starts_with(const std::wstring& text, const std::wstring& head) { return text.compare(0, head.size(), head) == 0; }

// One of the reader's reported failures, each with its exact wording.
void require_reader_failure(const std::wstring& text) {
  const std::wstring open = L"Unable to open SMS database:\n" + Parlomar::from_utf8(database) + L"\nSQLite error code: ";
  const std::wstring prepare = L"SQL statement preparation failed. \nSQLite error code: ";
  const std::wstring read = L"Reading SMS database failed.\nSQLite error code: ";
  if (starts_with(text, open)) return;
  for (const std::wstring* head : {&prepare, &read})
    if (starts_with(text, *head) && is_primary_code(text.substr(head->size()))) return;
  fail("not a failure the reader reports: " + Parlomar::to_utf8(text));
}

bool date_field_shaped(const std::string& field) {
  if (field == "\t") return true;
  // DD.MM.YYYY hh:mm<TAB>, the year at least four digits.
  const std::string shape = "00.00.0000 00:00\t";
  if (field.size() < shape.size()) return false;
  const std::size_t extra_year_digits = field.size() - shape.size();
  std::string expanded = shape;
  expanded.insert(6, extra_year_digits, '0');
  for (std::size_t i = 0; i < field.size(); ++i) {
    const bool want_digit = expanded[i] == '0';
    const bool is_digit = field[i] >= '0' && field[i] <= '9';
    if (want_digit ? !is_digit : field[i] != expanded[i]) return false;
  }
  return true;
}

// The export of `messages` as laid down for sms.txt, built group by group.
std::string expected_export(const std::vector<const Message*>& messages) {
  std::string out;
  for (std::size_t first = 0; first < messages.size();) {
    const Bytes& handle = Parlomar::effective_handle(*messages[first]);
    std::size_t end = first;
    while (end < messages.size() && Parlomar::effective_handle(*messages[end]) == handle) ++end;
    if (first > 0) out += "\r\n";
    for (std::size_t i = first; i < end; ++i) {
      const Message& m = *messages[i];
      char field[32];
      const std::string date(field, Parlomar::format_date_field(m.date, field, sizeof field));
      require(date_field_shaped(date), "malformed date field");
      out.append(handle.begin(), handle.end());
      out += m.is_from_me != 0 ? "\tS\t" : "\tR\t";
      out += date;
      out.append(m.text.begin(), m.text.end());
      out += "\r\n";
    }
    first = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC0", 1);
  tzset();
  scratch.emplace("quenwick-fuzz-");
  root = scratch->path() + "/Backup/";
  database = root + "b" + Parlomar::to_utf8(sms_file);
  work = scratch->path() + "/work";
  export_path = work + "/sms.txt";
  test::make_dirs(work);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  test::write_file(database, input);
  test::write_file(export_path, test::earlier_export);

  Parlomar::Message_list list;
  const auto& messages = list.records;
  try {
    Parlomar::read_messages(Parlomar::from_utf8(root), L"b", sms_file, list);
  } catch (const fuzz::Reported_failure& failure) {
    require_reader_failure(failure.text);
    require(test::read_file(export_path) == test::earlier_export, "a failed read changed the earlier export");
    require_backup_untouched(input);
    return 0;
  }
  require_backup_untouched(input);

  for (const Message& m : messages) {
    const unsigned char blank = 0x20, zero = 0x00;
    require(m.handle.find(blank) == Bytes::npos, "a handle kept a blank");
    require(m.handle.find(zero) == Bytes::npos && m.text.find(zero) == Bytes::npos,
            "a text or handle holds a zero byte");
  }
  // The program's order, by the unsigned bytes of the effective handles, is
  // that of a stable sort.
  const std::vector<const Message*> ordered = Parlomar::order_messages(list, test::by_handle);
  require(ordered == test::stable_order(list, test::by_handle), "the order differs from a stable sort by handle");
  // sms.txt goes to the working directory, as in the program. Only for this
  // step, so that the fuzzer's own relative paths keep their meaning.
  try {
    const test::Cwd_guard in_work(work);
    Parlomar::write_export(ordered);
  } catch (const fuzz::Reported_failure& failure) {
    fail("the export failed: " + Parlomar::to_utf8(failure.text));
  }
  require(test::read_file(export_path) == expected_export(ordered), "sms.txt differs from the records read");
  return 0;
}
