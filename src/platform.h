// The few operating-system services the exporter needs, in its own terms.
// One implementation per system: platform_win32.cpp makes the Windows and
// msvcrt calls; platform_posix.cpp is the stand-in used on Linux.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory_resource>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace Parlomar {

#ifdef _WIN32
using System_time = SYSTEMTIME;
#else
/// Calendar time with the members of Windows' SYSTEMTIME.
struct System_time {
  std::uint16_t wYear;
  std::uint16_t wMonth;
  std::uint16_t wDayOfWeek;
  std::uint16_t wDay;
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};
#endif

/// The separator of path components: '\' on Windows, '/' on POSIX.
extern const wchar_t path_separator;

/// Current path of the user's roaming application-data directory, without a
/// trailing separator. False when it cannot be had.
/// POSIX: $XDG_DATA_HOME when set, non-empty and absolute, else
/// $HOME/.local/share when $HOME is set and non-empty.
bool roaming_directory(std::wstring& path);

/// Calls visit(name, is_directory) for every entry of `directory` (a path
/// ending with a separator), in the order the file system gives them, dot
/// entries included. False, with nothing visited, when the directory cannot
/// be listed; an error part way ends the listing like its last entry.
/// POSIX: is_directory follows symbolic links.
bool list_directory(const std::wstring& directory,
                    const std::function<void(const std::wstring& name, bool is_directory)>& visit);

/// Opens the existing file at `path` for reading (on Windows others may only
/// read it meanwhile), reads its last-write time and closes it again. On success
/// `modified` holds that time as local calendar time. False when the file
/// cannot be opened or its time read.
/// POSIX: only regular files count, as Windows opens no directory this way.
bool file_modified_time(const std::wstring& path, System_time& modified);

/// What shows that a file was written to: its size, its last-write time at
/// the file system's full resolution, and the 4 bytes at offset 24 (in a
/// SQLite database, the file change counter; zero when the file ends before
/// them).
struct File_state {
  std::int64_t size = 0;
  // Whole seconds since the system's epoch, and nanoseconds past them: two
  // fields, so that no time a file system stores can overflow them.
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::uint32_t change_counter = 0;
};

inline bool operator==(const File_state& first, const File_state& second) {
  return first.size == second.size && first.modified_seconds == second.modified_seconds &&
         first.modified_nanoseconds == second.modified_nanoseconds &&
         first.change_counter == second.change_counter;
}

/// The state of the file at `path`, opened for reading (on Windows others
/// may only read it meanwhile) and closed again; reads no more than 4 bytes
/// of it. False when the file cannot be opened or its state read.
bool file_state(const std::wstring& path, File_state& state);

/// Local calendar time of `seconds` since 1970-01-01 00:00:00 UTC.
/// False when the runtime cannot convert it.
bool local_time(std::int64_t seconds, std::tm& local);

/// Memory for large blocks that live as long as the message list.
/// POSIX: backed by huge pages where the kernel offers them, as touching a
/// few hundred MB page by page costs more than reading them.
std::pmr::memory_resource* block_memory();

/// Shows `text` in a box with `caption` and waits until it is closed.
/// POSIX: "caption: text" and a line feed on standard error.
void message_box(const std::wstring& text, const std::wstring& caption);

/// Standard output: writes text (no flush), flushes. A failed write leaves
/// the output failed for the rest of the run; nothing is reported.
void console_write(const std::wstring& text);
void console_flush();

/// Next wide character of standard input, or -1 at its end.
long console_read();

/// Called first in main: a write into a pipe whose reader is gone, or past
/// the file-size limit, then fails and is reported as on Windows, instead of
/// ending the process unannounced. POSIX: SIGPIPE and SIGXFSZ are ignored;
/// Windows: nothing to do.
void ignore_write_signals();

/// Reports a failure: the box with the caption "Error", then `release` if
/// given, then exit status 1.
[[noreturn]] void show_error(const std::wstring& text,
                             const std::function<void()>& release = nullptr);

}  // namespace Parlomar
