// One text message as read together with one of its handles, and the
// cleaning of its text and handle on the way out of the database.
#pragma once

#include <cstdint>
#include <deque>
#include <memory_resource>
#include <string>

struct sqlite3_stmt;

namespace Parlomar {

/// Raw bytes as stored, compared as unsigned values; may hold any byte.
/// Drawn from a memory resource, so that the message list can keep the
/// strings of its records in large blocks of its own.
using Bytes = std::pmr::basic_string<unsigned char>;

struct Message {
  std::int64_t rowid = 0;
  Bytes text;
  std::int64_t date = 0;  // seconds since 2001-01-01 00:00:00 UTC
  Bytes handle;
  std::int64_t is_from_me = 0;  // non-zero: sent by the device's owner

  /// "Unknown": stands for an empty handle when records are ordered and written.
  static const Bytes ms_unknown;
};

/// The records read, in read order, and the storage that they and their
/// byte strings are drawn from. The storage is taken in large blocks and
/// given back all at once with the list: a backup holds a million texts,
/// and an allocation and a release for each cost more than reading them.
/// A deque grows without moving the records it holds.
struct Message_list {
  Message_list();
  Message_list(const Message_list&) = delete;
  Message_list& operator=(const Message_list&) = delete;

  std::pmr::monotonic_buffer_resource storage;
  std::pmr::deque<Message> records{&storage};
};

/// The handle a record counts as: its own, or ms_unknown when that is empty.
inline const Bytes& effective_handle(const Message& message) {
  return message.handle.empty() ? Message::ms_unknown : message.handle;
}

/// A record from the current row of the message query (columns rowid, text,
/// date, is_from_me, handle id), its byte strings drawn from `storage`. Text
/// columns are taken up to their first zero byte; null text gives an empty
/// string, a null integer 0.
Message message_from_row(sqlite3_stmt* statement, std::pmr::memory_resource* storage);

/// `bytes` without any EF BF BC (U+FFFC), removed in one forward pass.
Bytes clean_text(const Bytes& bytes);

/// Removes every 0x20 byte from `bytes`.
void clean_handle(Bytes& bytes);

}  // namespace Parlomar
