// Finds the device backups under the backup root: every subdirectory whose
// message database can be opened and its last-write time read.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

namespace Parlomar {

struct Backup {
  std::wstring directory;  // the name as listed, relative to the backup root
  System_time modified;    // local last-write time of its message database
};

/// The backups under `backup_root` (which ends with a separator), in listing
/// order; directories whose names begin with a full stop are never backups.
/// A root that cannot be listed ends the run through show_error.
std::vector<Backup> find_backups(const std::wstring& backup_root, const std::wstring& sms_file);

}  // namespace Parlomar
