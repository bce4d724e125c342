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

bool file_modified_time(const std::wstring& path, System_time& modified) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME created, accessed, written;
  const BOOL have_times = GetFileTime(file, &created, &accessed, &written);
  CloseHandle(file);
  if (!have_times) return false;
  // Zeroed, so that a failed conversion leaves a defined (if meaningless) date.
  SYSTEMTIME utc{};
  FileTimeToSystemTime(&written, &utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &modified);
  return true;
}

bool local_time(std::int64_t seconds, std::tm& local) {
  const __time64_t t = seconds;
  const std::tm* converted = _localtime64(&t);
  if (!converted) return false;
  local = *converted;
  return true;
}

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
