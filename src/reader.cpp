#include "reader.h"

#include <sqlite3.h>

#include <sstream>

#include "platform.h"
#include "text.h"

namespace Parlomar {

namespace {

const char sms_query[] =
    "SELECT message.rowid, message.text, message.date, message.is_from_me, handle.id "
    "FROM message "
    "JOIN chat_message_join ON message.rowid = chat_message_join.message_id "
    "JOIN chat_handle_join ON chat_message_join.chat_id = chat_handle_join.chat_id "
    "JOIN handle ON chat_handle_join.handle_id = handle.rowid "
    "ORDER BY message.rowid";

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

[[noreturn]] void report_sqlite_failure(const std::wstring& label, int code, const std::function<void()>& release) {
  std::wostringstream text;
  text << label << L"\nSQLite error code: " << code;
  show_error(text.str(), release);
}

}  // namespace

std::string database_uri(const std::wstring& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char byte : to_utf8(path)) {
    const auto c = static_cast<unsigned char>(byte);
    if (is_unreserved(c)) {
      escaped += byte;
    } else {
      escaped += '%';
      escaped += hex[c >> 4];
      escaped += hex[c & 0xF];
    }
  }
  // A path that begins with a separator gets an empty authority, so that one
  // that begins with two is never read as naming a host. Other paths (a drive
  // letter, a share's "\\server") hold no "/" before their escaped separators.
  const char* const scheme = escaped.compare(0, 1, "/") == 0 ? "file://" : "file:";
  // Read-only and immutable: no journal, WAL or lock file is made beside it.
  return scheme + escaped + "?mode=ro&immutable=1";
}

void read_messages(const std::wstring& backup_root, const std::wstring& directory, const std::wstring& sms_file,
                   Message_list& messages) {
  std::wstring db_path = backup_root + directory + sms_file;
  // The open takes no lock, so another process may write the file meanwhile:
  // its state before and after the reading tells.
  File_state before;
  const bool looked = file_state(db_path, before);

  sqlite3* db = nullptr;
  const auto close_db = [&db] { sqlite3_close(db); };
  if (sqlite3_open_v2(database_uri(db_path).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                      nullptr) != SQLITE_OK) {
    std::wostringstream text;
    text << L"Unable to open SMS database:\n" << db_path << L"\nSQLite error code: ";
    if (const char* error = sqlite3_errmsg(db)) text << from_utf8(error);
    show_error(text.str(), close_db);
  }

  sqlite3_stmt* statement = nullptr;
  const int prepared = sqlite3_prepare_v2(db, sms_query, -1, &statement, nullptr);
  if (prepared != SQLITE_OK) report_sqlite_failure(L"SQL statement preparation failed. ", prepared, close_db);

  int step = sqlite3_step(statement);
  while (step == SQLITE_ROW) {
    messages.records.push_back(message_from_row(statement, &messages.storage));
    step = sqlite3_step(statement);
  }
  sqlite3_finalize(statement);
  File_state after;
  // Rows read while the file changed may mix both versions: another process
  // was at work on the database, whatever the reading itself gave.
  if (!looked || !file_state(db_path, after) || !(after == before)) step = SQLITE_BUSY;
  if (step != SQLITE_DONE) report_sqlite_failure(L"Reading SMS database failed.", step, close_db);
  sqlite3_close(db);
}

}  // namespace Parlomar
