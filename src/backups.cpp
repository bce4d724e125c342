/*
 * Lists the backup root through a callback and keeps each directory entry whose message database
 * gives its last-write time, in listing order.
 */
#include "backups.h"

namespace Parlomar {

std::vector<Backup> find_backups(const std::wstring& backup_root, const std::wstring& sms_file) {
  std::vector<Backup> backups;
  const bool listed = list_directory(backup_root, [&](const std::wstring& name, bool is_directory) {
    if (!is_directory || name.empty() || name[0] == L'.') return;
    Backup backup{name, {}};
    // A database whose time cannot be read leaves its directory out without any message.
    if (file_modified_time(backup_root + name + sms_file, backup.modified)) backups.push_back(backup);
  });
  if (!listed) show_error(L"Unable to list contents of directory:\n" + backup_root);
  return backups;
}

}  // namespace Parlomar
