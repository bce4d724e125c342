#include "message.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace Parlomar {

const Bytes Message::ms_unknown = {'U', 'n', 'k', 'n', 'o', 'w', 'n'};

namespace {

// Up to the first zero byte: a text holding one is cut there.
Bytes column_bytes(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? Bytes(text) : Bytes();
}

const unsigned char object_replacement[] = {0xEF, 0xBF, 0xBC};

// clean_text over raw bytes: the runs between markers are copied whole.
Bytes clean_text(const unsigned char* bytes, std::size_t n) {
  Bytes result;
  const unsigned char* const end = bytes + n;
  const unsigned char* run = bytes;
  for (const unsigned char* at = bytes; end - at >= 3;) {
    at = static_cast<const unsigned char*>(std::memchr(at, 0xEF, static_cast<std::size_t>(end - at - 2)));
    if (!at) break;
    if (std::memcmp(at, object_replacement, 3) == 0) {
      result.append(run, at);
      at += 3;
      run = at;
    } else {
      ++at;
    }
  }
  if (run == bytes) return Bytes(bytes, n);
  result.append(run, end);
  return result;
}

}  // namespace

Message message_from_row(sqlite3_stmt* statement) {
  Message message;
  message.rowid = sqlite3_column_int64(statement, 0);
  if (const unsigned char* text = sqlite3_column_text(statement, 1))
    message.text = clean_text(text, std::strlen(reinterpret_cast<const char*>(text)));
  message.date = sqlite3_column_int64(statement, 2);
  message.is_from_me = sqlite3_column_int64(statement, 3);
  message.handle = column_bytes(statement, 4);
  clean_handle(message.handle);
  return message;
}

Bytes clean_text(const Bytes& bytes) { return clean_text(bytes.data(), bytes.size()); }

void clean_handle(Bytes& bytes) {
  bytes.erase(std::remove(bytes.begin(), bytes.end(), 0x20), bytes.end());
}

}  // namespace Parlomar
