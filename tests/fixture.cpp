/*
 * Builds the fixtures the tests share: message databases created from SQL text, and files written
 * and read whole. `message_schema` is the base of every database here. `sample_database_sql` is
 * paired with `sample_sms`, the export it should give, and `large_database_sql` adds rows made by
 * `many_messages` to the same schema.
 */
#include "fixture.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test {

// A message reaches its handle only through two joins: chat_message_join maps it to a chat, and
// chat_handle_join maps that chat to a handle. Inserting messages without these join rows leaves
// them with no handle.
const char* const message_schema =
    "CREATE TABLE message (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT, text TEXT,"
    " date INTEGER, is_from_me INTEGER DEFAULT 0);"
    "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL, service TEXT);"
    "CREATE TABLE chat (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT);"
    "CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);"
    "CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);"
    "CREATE INDEX chat_message_join_message ON chat_message_join(message_id);";

// Messages 1 and 2 are in chat 1 with handle '+1 555 0100'. One is sent (is_from_me 1) and one
// received, and sample_sms shows the handle with its blanks removed and S or R for each. Message 3
// is in chat 2, whose handle is only blanks, and has a null text and date 0. It appears as its own
// "Unknown" group dated 01.01.2001 00:00 with an empty text.
std::string sample_database_sql() {
  return std::string(message_schema) +
         "INSERT INTO handle (ROWID, id) VALUES (1, '+1 555 0100'), (2, '   ');"
         "INSERT INTO chat_handle_join VALUES (1, 1), (2, 2);"
         "INSERT INTO message (ROWID, text, date, is_from_me) VALUES"
         " (1, 'See you at 8', 479466300, 1), (2, 'OK' || char(10) || 'Bye', 479466450, 0), (3, NULL, 0, 0);"
         "INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (2, 3);";
}

const char* const sample_sms =
    "+15550100\tS\t12.03.2016 09:05\tSee you at 8\r\n"
    "+15550100\tR\t12.03.2016 09:07\tOK\nBye\r\n"
    "\r\n"
    "Unknown\tR\t01.01.2001 00:00\t\r\n";

void make_dirs(const std::string& path) { fs::create_directories(path); }

void make_database(const std::string& path, const std::string& sql) {
  make_dirs(fs::path(path).parent_path().string());
  sqlite3* db = nullptr;
  // sqlite3_open creates the file when it does not exist, so this is where each fixture database
  // is first made.
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + path);
  char* error = nullptr;
  // A fixture needs no protection from a crash: no waiting for the disk.
  if (sqlite3_exec(db, ("PRAGMA synchronous = OFF;" + sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    // sqlite3_exec may leave `error` null even on failure, so "?" keeps the message from being
    // built from a null pointer.
    const std::string message = error ? error : "?";
    sqlite3_free(error);
    sqlite3_close(db);
    throw std::runtime_error("fixture SQL failed: " + message);
  }
  sqlite3_close(db);
}

void write_file(const fs::path& path, const std::string& contents) {
  const fs::path parent = path.parent_path();
  // A bare file name has an empty parent, and there is no folder to create for it.
  if (!parent.empty()) make_dirs(parent.string());
  std::ofstream out(path, std::ios::binary);
  out << contents;
  // A failure to open the file also shows here, because flushing a stream that failed to open
  // fails too.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file gives nullopt, while an empty file gives "". Callers can tell "no
  // export" from "empty export".
  if (!in) return std::nullopt;
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

std::string many_messages(int first, int count, int text_size) {
  std::ostringstream sql;
  // Example: many_messages(1, 3, 5) makes rowids 1 to 3 with texts "00001", "00002" and "00003",
  // dates 60, 120 and 180, and is_from_me 1, 0 and 1. Only rows with rowid from `first` up are
  // joined to chat 1, so messages added earlier keep their own chats.
  sql << "WITH RECURSIVE n(i) AS (SELECT " << first << " UNION ALL SELECT i + 1 FROM n WHERE i < "
      << first + count - 1 << ") "
      << "INSERT INTO message (ROWID, text, date, is_from_me) SELECT i, printf('%0" << text_size
      << "d', i), i * 60, i % 2 FROM n;"
      << "INSERT INTO chat_message_join (chat_id, message_id) SELECT 1, ROWID FROM message WHERE ROWID >= "
      << first << ";";
  return sql.str();
}

std::string large_database_sql(int count, int text_size) {
  // Handle 1 is "h", and it is joined to chat 1, so every generated message exports under one
  // handle group.
  return std::string(message_schema) +
         "INSERT INTO handle (ROWID, id) VALUES (1, 'h');"
         "INSERT INTO chat_handle_join VALUES (1, 1);" +
         many_messages(1, count, text_size);
}

}  // namespace test
