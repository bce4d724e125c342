// Chooses the backup to export: the only one, or one of several by the
// number the user enters on standard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "backups.h"

namespace Parlomar {

/// Position of the chosen backup in `backups`, counted from 0. No backup and
/// an invalid number end the run through show_error.
std::size_t choose_backup(const std::vector<Backup>& backups);

/// One formatted read of a signed 32-bit decimal integer by the classic "C"
/// rules from `next` (which gives -1 at the end of input): white space
/// skipped, one optional sign, ASCII digits up to the first other character,
/// values beyond the range saturated. Empty when no number can be read.
std::optional<std::int32_t> read_number(const std::function<long()>& next);

}  // namespace Parlomar
