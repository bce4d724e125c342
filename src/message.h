// One text message as read together with one of its handles, and the
// cleaning of its text and handle on the way out of the database.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

struct sqlite3_stmt;

namespace Parlomar {

/// Raw bytes as stored, compared as unsigned values; may hold any byte.
using Bytes = std::basic_string<unsigned char>;

struct Message {
  std::int64_t rowid = 0;
  Bytes text;
  std::int64_t date = 0;  // seconds since 2001-01-01 00:00:00 UTC
  Bytes handle;
  std::int64_t is_from_me = 0;  // non-zero: sent by the device's owner

  /// "Unknown": stands for an empty handle when records are ordered and written.
  static const Bytes ms_unknown;
};

/// The records read, in read order. A deque grows without moving the
/// records it holds: a growing array would need its old and its doubled
/// storage at once, and touch both.
using Message_list = std::deque<Message>;

/// The handle a record counts as: its own, or ms_unknown when that is empty.
inline const Bytes& effective_handle(const Message& message) {
  return message.handle.empty() ? Message::ms_unknown : message.handle;
}

/// A record from the current row of the message query (columns rowid, text,
/// date, is_from_me, handle id). Text columns are taken up to their first
/// zero byte; null text gives an empty string, a null integer 0.
Message message_from_row(sqlite3_stmt* statement);

/// `bytes` without any EF BF BC (U+FFFC), removed in one forward pass.
Bytes clean_text(const Bytes& bytes);

/// Removes every 0x20 byte from `bytes`.
void clean_handle(Bytes& bytes);

}  // namespace Parlomar
