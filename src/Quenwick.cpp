// quenwick: exports the text messages of an iPhone backup into sms.txt.
// One run: find the backups, choose one, read its messages, order them by
// handle, write them, and tell the user how it went.

// The standard streams come first, so they are set up before the data below
// and finalised after it.
#include <iostream>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backups.h"
#include "choice.h"
#include "message.h"
#include "platform.h"
#include "reader.h"
#include "text_export.h"

namespace Parlomar {

namespace {

// Where a backup keeps its message database, relative to its directory.
const std::wstring sms_file =
    path_separator + std::wstring(L"3d") + path_separator + L"3d0d7e5fb2ce288813306e4d4636395e047a3d28";

// Unsigned byte-wise order of effective handles; a proper prefix sorts first.
bool msg_comp(const Message& first, const Message& second) {
  return effective_handle(first) < effective_handle(second);
}

// The stable sort by msg_comp, given as the order in which to write the
// records: moving the records themselves into place is slow, as each move
// lands far from the one before. A backup holds few handles and many
// messages, so msg_comp orders the distinct handles once and the records
// are counted into place by the rank of their handle; records equivalent
// under msg_comp share a rank and keep their read order.
std::vector<const Message*> order_messages(const Message_list& list) {
  const auto& messages = list.records;
  std::vector<std::uint32_t> handle_of(messages.size());  // by first appearance
  std::vector<const Message*> distinct;                    // the first record of each handle
  {
    std::unordered_map<std::string_view, std::uint32_t> handle_ids;
    for (std::size_t i = 0; i < messages.size(); ++i) {
      const Bytes& handle = effective_handle(messages[i]);
      const std::string_view bytes(reinterpret_cast<const char*>(handle.data()), handle.size());
      const auto [it, added] = handle_ids.emplace(bytes, static_cast<std::uint32_t>(distinct.size()));
      if (added) distinct.push_back(&messages[i]);
      handle_of[i] = it->second;
    }
  }
  std::vector<std::uint32_t> by_rank(distinct.size());
  for (std::uint32_t id = 0; id < by_rank.size(); ++id) by_rank[id] = id;
  std::sort(by_rank.begin(), by_rank.end(),
            [&](std::uint32_t first, std::uint32_t second) { return msg_comp(*distinct[first], *distinct[second]); });

  // Where each handle's records begin in the order: the counts of all
  // handles ranked before it.
  std::vector<std::size_t> next(distinct.size());
  for (const std::uint32_t id : handle_of) ++next[id];
  std::size_t start = 0;
  for (const std::uint32_t id : by_rank) {
    const std::size_t count = next[id];
    next[id] = start;
    start += count;
  }
  std::vector<const Message*> order(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) order[next[handle_of[i]]++] = &messages[i];
  return order;
}

std::wstring backup_folder() {
  const std::wstring sep(1, path_separator);
  return sep + L"Apple Computer" + sep + L"MobileSync" + sep + L"Backup" + sep;
}

}  // namespace

}  // namespace Parlomar

int main() {
  using namespace Parlomar;
  std::wstring roaming;
  if (!roaming_directory(roaming)) show_error(L"Retrieving user roaming profile directory failed.");
  const std::wstring backup_root = roaming + backup_folder();

  const std::vector<Backup> backups = find_backups(backup_root, sms_file);
  const std::size_t chosen = choose_backup(backups);
  Message_list messages;
  read_messages(backup_root, backups[chosen].directory, sms_file, messages);
  write_export(order_messages(messages));
  message_box(L"Export successful.", L"Message");
  return 0;
}
