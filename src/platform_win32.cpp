// The platform services on Windows: the Win32 and msvcrt calls themselves,
// with '\' as separator and UTF-16 text throughout.
#include "platform.h"

#include <shlobj.h>

#include <cstdio>
#include <ctime>
#include <cwchar>

namespace Parlomar {

const wchar_t path_separator = L'\\';

bool roaming_directory(std::wstring& path) {
  wchar_t buffer[MAX_PATH];
  // S_FALSE (the folder does not exist) counts as a failure too.
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) {
    return false;
  }
  path = buffer;
  return true;
}

bool list_directory(const std::wstring& directory,
                    const std::function<void(const std::wstring& name, bool is_directory)>& visit) {
  WIN32_FIND_DATAW entry;
  const HANDLE listing = FindFirstFileW((directory + L"*.*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) return false;
  // The first entry is already in the record.
  do {
    visit(entry.cFileName, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  return true;
}

namespace {

// Opens the existing file at `path` for reading, others allowed only to read
// it meanwhile, gives it to `look` and closes it again.
bool look_at_file(const std::wstring& path, const std::function<bool(HANDLE file)>& look) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = look(file);
  CloseHandle(file);
  return ok;
}

}  // namespace

bool file_modified_time(const std::wstring& path, System_time& modified) {
  FILETIME written;
  if (!look_at_file(path, [&written](HANDLE file) {
        FILETIME created, accessed;
        return GetFileTime(file, &created, &accessed, &written) != 0;
      }))
    return false;
  // Zeroed, so that a failed conversion leaves a defined (if meaningless) date.
  SYSTEMTIME utc{};
  FileTimeToSystemTime(&written, &utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &modified);
  return true;
}

bool file_state(const std::wstring& path, File_state& state) {
  return look_at_file(path, [&state](HANDLE file) {
    FILETIME written;
    LARGE_INTEGER size;
    if (!GetFileTime(file, nullptr, nullptr, &written) || !GetFileSizeEx(file, &size)) return false;
    unsigned char counter[4] = {};
    if (size.QuadPart >= 24 + static_cast<LONGLONG>(sizeof counter)) {
      OVERLAPPED at{};
      at.Offset = 24;
      DWORD read = 0;
      if (!ReadFile(file, counter, sizeof counter, &read, &at) || read != sizeof counter) return false;
    }
    // 100 ns units since 1601, unsigned: every FILETIME fits.
    const std::uint64_t ticks = std::uint64_t{written.dwHighDateTime} << 32 | written.dwLowDateTime;
    state.size = size.QuadPart;
    state.modified_seconds = static_cast<std::int64_t>(ticks / 10000000);
    state.modified_nanoseconds = static_cast<std::int64_t>(ticks % 10000000 * 100);
    state.change_counter = std::uint32_t{counter[0]} << 24 | std::uint32_t{counter[1]} << 16 |
                           std::uint32_t{counter[2]} << 8 | counter[3];
    return true;
  });
}

bool local_time(std::int64_t seconds, std::tm& local) {
  const __time64_t t = seconds;
  const std::tm* converted = _localtime64(&t);
  if (!converted) return false;
  local = *converted;
  return true;
}

void ignore_write_signals() {}

std::pmr::memory_resource* block_memory() { return std::pmr::new_delete_resource(); }

void message_box(const std::wstring& text, const std::wstring& caption) {
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

namespace {
bool console_failed = false;
}

void console_write(const std::wstring& text) {
  // One UTF-16 code unit at a time; the runtime decides what reaches the bytes.
  for (const wchar_t unit : text) {
    if (console_failed) return;
    if (std::putwc(unit, stdout) == WEOF) console_failed = true;
  }
}

void console_flush() {
  if (!console_failed && std::fflush(stdout) != 0) console_failed = true;
}

long console_read() {
  const std::wint_t unit = std::getwc(stdin);
  return unit == WEOF ? -1 : static_cast<long>(unit);
}

}  // namespace Parlomar
