#include "message.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "platform.h"

namespace Parlomar {

const Bytes Message::ms_unknown = {'U', 'n', 'k', 'n', 'o', 'w', 'n'};

namespace {

// The first block of the list's storage; each later one is larger.
const std::size_t first_block = std::size_t{64} << 10;

const unsigned char object_replacement[] = {0xEF, 0xBF, 0xBC};

// clean_text over raw bytes into a string drawn from `storage`: a text
// without the marker is copied once, and else the runs between markers.
Bytes clean_text(const unsigned char* bytes, std::size_t n, std::pmr::memory_resource* storage) {
  Bytes result(storage);
  const unsigned char* const end = bytes + n;
  const unsigned char* run = bytes;
  for (const unsigned char* at = bytes; end - at >= 3;) {
    at = static_cast<const unsigned char*>(std::memchr(at, 0xEF, static_cast<std::size_t>(end - at - 2)));
    if (!at) break;
    if (std::memcmp(at, object_replacement, 3) == 0) {
      if (run == bytes) result.reserve(n - 3);
      result.append(run, at);
      at += 3;
      run = at;
    } else {
      ++at;
    }
  }
  if (run == bytes) return Bytes(bytes, n, storage);
  result.append(run, end);
  return result;
}

// Up to the first zero byte: a text holding one is cut there.
std::size_t length(const unsigned char* text) { return std::strlen(reinterpret_cast<const char*>(text)); }

}  // namespace

Message_list::Message_list() : storage(first_block, block_memory()) {}

Message message_from_row(sqlite3_stmt* statement, std::pmr::memory_resource* storage) {
  Message message{0, Bytes(storage), 0, Bytes(storage), 0};
  message.rowid = sqlite3_column_int64(statement, 0);
  if (const unsigned char* text = sqlite3_column_text(statement, 1))
    message.text = clean_text(text, length(text), storage);
  message.date = sqlite3_column_int64(statement, 2);
  message.is_from_me = sqlite3_column_int64(statement, 3);
  if (const unsigned char* handle = sqlite3_column_text(statement, 4)) {
    message.handle = Bytes(handle, length(handle), storage);
    clean_handle(message.handle);
  }
  return message;
}

Bytes clean_text(const Bytes& bytes) { return clean_text(bytes.data(), bytes.size(), std::pmr::get_default_resource()); }

void clean_handle(Bytes& bytes) {
  bytes.erase(std::remove(bytes.begin(), bytes.end(), 0x20), bytes.end());
}

}  // namespace Parlomar
