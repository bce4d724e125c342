// quenwick: exports the text messages of an iPhone backup into sms.txt.
// One run: find the backups, choose one, read its messages, order them by
// handle, write them, and tell the user how it went.

// The standard streams come first, so they are set up before the data below
// and finalised after it.
#include <iostream>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "backups.h"
#include "choice.h"
#include "message.h"
#include "ordering.h"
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
  const Bytes& a = effective_handle(first);
  const Bytes& b = effective_handle(second);
  const int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return order < 0 || (order == 0 && a.size() < b.size());
}

std::wstring backup_folder() {
  const std::wstring sep(1, path_separator);
  return sep + L"Apple Computer" + sep + L"MobileSync" + sep + L"Backup" + sep;
}

}  // namespace

}  // namespace Parlomar

int main() {
  using namespace Parlomar;
  ignore_write_signals();
  std::wstring roaming;
  if (!roaming_directory(roaming)) show_error(L"Retrieving user roaming profile directory failed.");
  const std::wstring backup_root = roaming + backup_folder();

  const std::vector<Backup> backups = find_backups(backup_root, sms_file);
  const std::size_t chosen = choose_backup(backups);
  Message_list messages;
  read_messages(backup_root, backups[chosen].directory, sms_file, messages);
  write_export(order_messages(messages, msg_comp));
  message_box(L"Export successful.", L"Message");
  return 0;
}
