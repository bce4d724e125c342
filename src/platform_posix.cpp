// The platform services on Linux and other POSIX systems: a stand-in for the
// Windows calls, with '/' as separator and UTF-8 at every byte boundary.
#include "platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "text.h"

namespace Parlomar {

const wchar_t path_separator = L'/';

namespace {

std::string without_trailing_slashes(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool roaming_directory(std::wstring& path) {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home && data_home[0] == '/') {
    path = from_utf8(without_trailing_slashes(data_home));
    return true;
  }
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') {
    path = from_utf8(without_trailing_slashes(home) + "/.local/share");
    return true;
  }
  return false;
}

bool list_directory(const std::wstring& directory,
                    const std::function<void(const std::wstring& name, bool is_directory)>& visit) {
  const std::string root = to_utf8(directory);
  DIR* listing = opendir(root.c_str());
  if (!listing) return false;
  while (const dirent* entry = readdir(listing)) {
    bool is_directory = entry->d_type == DT_DIR;
    // Links and file systems that leave the type open need a stat.
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat info;
      is_directory = stat((root + entry->d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    visit(from_utf8(entry->d_name), is_directory);
  }
  closedir(listing);
  return true;
}

namespace {

// Opens `path` for reading, gives its status to `look` and closes it again.
// Non-blocking, so that a FIFO in a database's place cannot stall the run.
bool look_at_file(const std::wstring& path, const std::function<bool(int fd, const struct stat& info)>& look) {
  const int fd = open(to_utf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  const bool ok = fstat(fd, &info) == 0 && look(fd, info);
  close(fd);
  return ok;
}

}  // namespace

bool file_modified_time(const std::wstring& path, System_time& modified) {
  struct stat info;
  if (!look_at_file(path, [&info](int, const struct stat& status) {
        info = status;
        return S_ISREG(status.st_mode);
      }))
    return false;
  std::tm local{};
  if (!local_time(info.st_mtime, local)) return false;
  modified.wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
  modified.wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
  modified.wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  modified.wDay = static_cast<std::uint16_t>(local.tm_mday);
  modified.wHour = static_cast<std::uint16_t>(local.tm_hour);
  modified.wMinute = static_cast<std::uint16_t>(local.tm_min);
  modified.wSecond = static_cast<std::uint16_t>(local.tm_sec);
  modified.wMilliseconds = static_cast<std::uint16_t>(info.st_mtim.tv_nsec / 1000000);
  return true;
}

bool file_state(const std::wstring& path, File_state& state) {
  return look_at_file(path, [&state](int fd, const struct stat& info) {
    unsigned char counter[4] = {};
    if (info.st_size >= 24 + static_cast<off_t>(sizeof counter) &&
        pread(fd, counter, sizeof counter, 24) != static_cast<ssize_t>(sizeof counter))
      return false;
    state.size = info.st_size;
    state.modified_seconds = info.st_mtim.tv_sec;
    state.modified_nanoseconds = info.st_mtim.tv_nsec;
    state.change_counter = std::uint32_t{counter[0]} << 24 | std::uint32_t{counter[1]} << 16 |
                           std::uint32_t{counter[2]} << 8 | counter[3];
    return true;
  });
}

bool local_time(std::int64_t seconds, std::tm& local) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  return localtime_r(&t, &local) != nullptr;
}

void ignore_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

namespace {

// Blocks mapped on 2 MiB boundaries in whole 2 MiB units, the larger ones
// advised as huge pages: one fault then maps 2 MiB instead of 4 KiB.
class Huge_page_blocks : public std::pmr::memory_resource {
  static constexpr std::size_t huge_page = std::size_t{2} << 20;

  static std::size_t rounded(std::size_t bytes) { return (bytes + huge_page - 1) & ~(huge_page - 1); }

  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (alignment > huge_page || bytes > SIZE_MAX - 2 * huge_page) throw std::bad_alloc();
    const std::size_t size = rounded(bytes);
    // Mapped one huge page longer, and the ends trimmed to the boundaries.
    void* mapped = mmap(nullptr, size + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t block = (start + huge_page - 1) & ~std::uintptr_t{huge_page - 1};
    if (block > start) munmap(mapped, block - start);
    munmap(reinterpret_cast<void*>(block + size), start + huge_page - block);
    // Only advice: without huge pages the block works all the same. Small
    // blocks keep small pages, so that a small backup touches little memory.
    if (size >= 2 * huge_page) madvise(reinterpret_cast<void*>(block), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(block);
  }

  void do_deallocate(void* block, std::size_t bytes, std::size_t) override { munmap(block, rounded(bytes)); }

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

}  // namespace

std::pmr::memory_resource* block_memory() {
  static Huge_page_blocks blocks;
  return &blocks;
}

void message_box(const std::wstring& text, const std::wstring& caption) {
  const std::string line = to_utf8(caption) + ": " + to_utf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

namespace {
bool console_failed = false;
}

void console_write(const std::wstring& text) {
  if (console_failed) return;
  const std::string bytes = to_utf8(text);
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) console_failed = true;
}

void console_flush() {
  if (!console_failed && std::fflush(stdout) != 0) console_failed = true;
}

long console_read() {
  // One UTF-8 sequence at a time: read the lead byte, then as many
  // continuation bytes as it announces, and decode what arrived.
  const int lead = std::getchar();
  if (lead == EOF) return -1;
  std::string bytes(1, static_cast<char>(lead));
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  while (bytes.size() < length) {
    const int next = std::getchar();
    if (next == EOF) break;
    if ((next & 0xC0) != 0x80) {
      std::ungetc(next, stdin);
      break;
    }
    bytes += static_cast<char>(next);
  }
  std::size_t pos = 0;
  return static_cast<long>(decode_utf8(bytes, pos));
}

}  // namespace Parlomar
