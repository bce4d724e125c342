/*
 * Reads the user's choice of backup. read_number parses a signed decimal from a character source,
 * one call per character. choose_backup lists several backups on the console, passes console_read
 * to read_number and checks the number against the count.
 */
#include "choice.h"

#include <cwctype>
#include <limits>
#include <string>

#include "platform.h"

namespace Parlomar {

std::optional<std::int32_t> read_number(const std::function<long()>& next) {
  long c = next();
  while (c >= 0 && std::iswspace(static_cast<std::wint_t>(c))) c = next();
  const bool negative = c == L'-';
  if (c == L'+' || c == L'-') c = next();
  // Only a digit may follow the sign, so "+ 2" gives no number. The character that stopped the
  // reading is not given back.
  if (c < L'0' || c > L'9') return std::nullopt;
  // Accumulate the magnitude, stopping growth once past the 32-bit range.
  const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; c >= L'0' && c <= L'9'; c = next()) {
    // Growth stops once magnitude passes limit, so it stays below about 2.2e10 and cannot
    // overflow. Later digits are still read to find the number's end.
    if (magnitude <= limit) magnitude = magnitude * 10 + (c - L'0');
  }
  if (negative) return static_cast<std::int32_t>(-std::min(magnitude, limit));
  return static_cast<std::int32_t>(std::min(magnitude, limit - 1));
}

std::size_t choose_backup(const std::vector<Backup>& backups) {
  const std::size_t count = backups.size();
  if (count == 0) show_error(L"No iPhone backups found.");
  if (count == 1) {
    console_write(L"Exporting backup: " + backups[0].directory + L"\n");
    console_flush();
    return 0;
  }
  console_write(L"List of available iPhone backups:\n");
  for (std::size_t i = 0; i < count; ++i) {
    const System_time& modified = backups[i].modified;
    console_write(std::to_wstring(i + 1) + L". Modified: " + std::to_wstring(modified.wDay) + L"." +
                  std::to_wstring(modified.wMonth) + L"." + std::to_wstring(modified.wYear) +
                  L" Directory: " + backups[i].directory + L" \n");
    console_flush();
  }
  console_write(L"\n");
  console_flush();
  console_write(L"Enter number of the backup to be exported: ");
  console_flush();
  const std::optional<std::int32_t> number = read_number(console_read);
  // Numbers count from 1: with three backups, 3 gives position 2, while 0 or 4 ends the run.
  if (!number || *number < 1 || *number > static_cast<std::int32_t>(count)) {
    show_error(L"Invalid backup number.");
  }
  return static_cast<std::size_t>(*number - 1);
}

}  // namespace Parlomar
