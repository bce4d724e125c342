#include "message.h"

#include <sqlite3.h>

#include <algorithm>

namespace Parlomar {

const Bytes Message::ms_unknown = {'U', 'n', 'k', 'n', 'o', 'w', 'n'};

namespace {

// Up to the first zero byte: a text holding one is cut there.
Bytes column_bytes(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? Bytes(text) : Bytes();
}

}  // namespace

Message message_from_row(sqlite3_stmt* statement) {
  Message message;
  message.rowid = sqlite3_column_int64(statement, 0);
  message.text = clean_text(column_bytes(statement, 1));
  message.date = sqlite3_column_int64(statement, 2);
  message.is_from_me = sqlite3_column_int64(statement, 3);
  message.handle = column_bytes(statement, 4);
  clean_handle(message.handle);
  return message;
}

Bytes clean_text(const Bytes& bytes) {
  Bytes result;
  result.reserve(bytes.size());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (i + 2 < n && bytes[i] == 0xEF && bytes[i + 1] == 0xBF && bytes[i + 2] == 0xBC) {
      i += 3;
    } else {
      result += bytes[i];
      ++i;
    }
  }
  return result;
}

void clean_handle(Bytes& bytes) {
  bytes.erase(std::remove(bytes.begin(), bytes.end(), 0x20), bytes.end());
}

}  // namespace Parlomar
