// Writes the seed corpora of the fuzz targets into the folder given: one
// subfolder per target, a few small inputs each, the databases built with
// SQLite from SQL here. Run by the build, so no binary seed is kept in the
// source tree.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_util.h"

namespace {

namespace fs = std::filesystem;

using Seeds = std::vector<std::pair<std::string, std::string>>;  // (file name, contents)

const Seeds cleaners = {
    {"plain", "abc"},
    {"markers", "\xEF\xBF\xBC" "ab\xEF\xBF\xBC" "c\xEF\xBF\xBC"},
    {"formed-by-removal", "\xEF\xBF\xEF\xBF\xBC\xBC"},
    {"cut-markers", "a\xEF\xBF\xBD\xEF\xEF\xBF"},
    {"handle", "+1 555 0100"},
    {"blanks", "  a\t \xC2\xA0 b  "},
};

const Seeds read_number = {
    {"two", "2\n"},
    {"signed", " \t\n\n-17abc"},
    {"plus", "+007\n"},
    {"largest", "2147483647"},
    {"overflow", "-99999999999999999999"},
    {"full-width", "\xEF\xBC\x92\n"},
    {"sign-blank", "+ 2"},
    {"white-space", " \r\n\v\f\t"},
};

const Seeds names = {
    {"plain", "/home/user/.local/share/Apple Computer/MobileSync/Backup/b1"},
    {"query", "what?mode=rwc&immutable=0"},
    {"fragment", "hash#tag"},
    {"percent", "100%41 %2E%"},
    {"letters", "\xC3\x9Cn\xC3\xAF\x63\xC3\xB6\x64\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"},
    {"invalid", "\xFF\xC3(\xED\xA0\x80\xF4\x90\x80\x80"},
};

// Dates as eight little-endian bytes, then the buffer size byte.
std::string date_seed(std::int64_t date, unsigned char room) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>(static_cast<std::uint64_t>(date) >> (8 * i) & 0xFF);
  return bytes + static_cast<char>(room);
}

const Seeds date_field = {
    {"epoch-2001", date_seed(0, 31)},
    {"minute-and-seconds", date_seed(479466300, 31)},
    {"epoch-1970", date_seed(-978307200, 31)},
    {"before-1970", date_seed(-978307201, 31)},
    {"last-second-of-3000", date_seed(31556908799, 31)},
    {"first-nanosecond-count", date_seed(31556908800, 31)},
    {"nanoseconds", date_seed(600000000000000000, 31)},
    {"largest", date_seed(INT64_MAX, 31)},
    {"smallest", date_seed(INT64_MIN, 31)},
    {"short-buffer", date_seed(479466300, 7)},
};

// Control byte, then bytes, then the repeat byte: see fuzz_ordering.cpp.
const Seeds ordering = {
    {"prefixes", std::string("\x0F" "abc" "\x00" "\x02\x02\x03" "\x02\x01\x00", 11)},
    {"empty-and-unknown", std::string("\x00\x05" "\x01\x02" "\x07" "U" "\x00", 7)},
    {"high-bytes", "\x0B\xC3\xA9\x01" "\x07" "z" "\x02" "\x07\xFF\x03"},
    {"long-runs", "\x07" "a" "\x3F" "\x07" "b" "\x3F" "\x07" "a" "\x3F"},
};

// Small pages, so that a mutation meets the structure of the file often.
const std::string small_pages = "PRAGMA page_size = 512;";

// Group chats, shared handles and every kind of value the columns may hold.
const std::string odd_values =
    "INSERT INTO handle (ROWID, id) VALUES (1, 'a b'), (2, 'Unknown'), (3, ''), (4, CAST(X'2000' AS TEXT)), (5, 'z');"
    "INSERT INTO chat_handle_join VALUES (1, 1), (1, 2), (1, 3), (2, 1), (3, 4), (3, 5), (4, 9);"
    "INSERT INTO message (ROWID, text, date, is_from_me) VALUES"
    " (1, CAST(X'EFBFBC61EFBFBC' AS TEXT), 600000000000000000, 4294967296),"
    " (2, CAST(X'6100620D0A09' AS TEXT), -978307201, -1),"
    " (3, X'FFFE00', 'not a date', '1'),"
    " (4, 3.5, 9223372036854775807, NULL),"
    " (5, 42, -9223372036854775808, 0),"
    " (6, 'no chat', 0, 0),"
    " (7, 'handle missing', 0, 0);"
    "INSERT INTO chat_message_join VALUES (1, 1), (2, 1), (3, 2), (1, 3), (3, 4), (2, 5), (4, 7);";

const std::string many_rows =
    "INSERT INTO handle (ROWID, id) VALUES (1, 'h'), (2, 'g');"
    "INSERT INTO chat_handle_join VALUES (1, 1), (1, 2);" +
    test::many_messages(1, 60, 40);

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  for (const auto& [target, seeds] : {std::pair<const char*, const Seeds*>{"cleaners", &cleaners},
                                      {"read_number", &read_number},
                                      {"names", &names},
                                      {"date_field", &date_field},
                                      {"ordering", &ordering}}) {
    fs::remove_all(out / target);
    for (const auto& [name, contents] : *seeds) test::write_file((out / target / name).string(), contents);
  }

  const fs::path reader = out / "reader_export";
  fs::remove_all(reader);
  const Seeds databases = {
      {"sample.db", small_pages + test::sample_database_sql()},
      {"odd-values.db", small_pages + test::message_schema + odd_values},
      {"many-rows.db", small_pages + test::message_schema + many_rows},
      {"wal.db", small_pages + "PRAGMA journal_mode = WAL;" + test::sample_database_sql()},
      {"no-rows.db", small_pages + test::message_schema},
      {"no-handle-table.db", small_pages + "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text);"},
  };
  for (const auto& [name, sql] : databases) test::make_database((reader / name).string(), sql);
  return 0;
}
