/*
 * Gives the tests their POSIX helpers: a temporary folder, environment variables and working
 * directory each undone on scope exit; a way to run a program with chosen input, environment,
 * limits and user and collect its output and exit status; a snapshot of a folder tree for
 * before-and-after comparisons; a byte escaper for messages; a way to corrupt one table of an
 * SQLite file; and handles whose std::hash values all collide. Each guard restores its setting in
 * its destructor, so it must outlive the code that relies on that setting.
 */
#include "test_util.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test {

Scoped_temp_dir::Scoped_temp_dir(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the six X characters in place and creates the folder with owner-only access,
  // so the pattern string becomes the path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Scoped_temp_dir::~Scoped_temp_dir() { remove_tree(path_); }

void remove_tree(const std::string& path) {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(path, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // Owner permissions are added to every folder first, since a test may leave one unreadable or
    // unwritable and remove_all could not then list or empty it; symlinked folders are skipped so
    // nothing outside the tree is changed, and errors are ignored because this runs from a
    // destructor.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path, ignored);
}

Env_guard::Env_guard(const std::map<std::string, std::optional<std::string>>& values) {
  for (const auto& [name, value] : values) {
    const char* old = std::getenv(name.c_str());
    // Each variable's earlier value, or its absence, is saved before it is set or unset, so the
    // destructor can put back exactly what was there.
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  // tzset makes the C library reread TZ, so local-time conversions made under the guard see a TZ
  // it set.
  tzset();
}

Env_guard::~Env_guard() {
  for (const auto& [name, value] : saved_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  tzset();
}

Cwd_guard::Cwd_guard(const std::string& path) : saved_(fs::current_path().string()) {
  fs::current_path(path);
}

Cwd_guard::~Cwd_guard() { fs::current_path(saved_); }

namespace {

// Reads both pipes to their end, feeding `input` to the child meanwhile.
void pump(int in_fd, const std::string& input, int out_fd, int err_fd, Run_result& result) {
  std::size_t written = 0;
  // With nothing to write, stdin is closed at once, so the child sees end of input instead of
  // waiting for more.
  if (input.empty() && in_fd >= 0) close(in_fd), in_fd = -1;
  // The loop runs until both output pipes reach end of file, which happens once every write end of
  // them is closed.
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    // A failed poll, such as one cut short by a signal, is simply retried.
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in_fd) {
        const ssize_t k = write(in_fd, input.data() + written, input.size() - written);
        if (k > 0) written += static_cast<std::size_t>(k);
        // A failed write, as when the child has closed its stdin, ends the feeding; so does
        // sending the last byte, and closing the pipe then signals end of input.
        if (k < 0 || written == input.size()) close(in_fd), in_fd = -1;
        continue;
      }
      char buffer[65536];
      const ssize_t k = read(fds[i].fd, buffer, sizeof buffer);
      std::string& sink = fds[i].fd == out_fd ? result.out : result.err;
      if (k > 0) {
        sink.append(buffer, static_cast<std::size_t>(k));
      } else {
        // A read giving 0 bytes, meaning end of file, or an error closes that pipe and drops it
        // from the next poll.
        close(fds[i].fd);
        (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  // If output ended before all input was written, the write end is still open and is closed here.
  if (in_fd >= 0) close(in_fd);
}

}  // namespace

Run_result run(const Run_options& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // All pipes are close-on-exec, so the program inherits only the copies that dup2 makes onto 0, 1
  // and 2, since dup2 clears that flag on the copy.
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  std::vector<std::string> env_strings;
  // The program's environment holds only the variables in options.env, none from this process.
  for (const auto& [name, value] : options.env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp, argv;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // The arguments are copied because execve takes mutable char pointers; argv[0] must be the
  // program's path, as execve does no PATH search.
  std::vector<std::string> args = options.argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  // No process holds the read end of a stream whose reader is gone.
  if (options.stdout_reader_gone) close(out_pipe[0]), out_pipe[0] = -1;
  if (options.stderr_reader_gone) close(err_pipe[0]), err_pipe[0] = -1;

  const pid_t pid = fork();
  if (pid == 0) {
    // Without stdin data, fd 0 is closed and not redirected, so the program starts with no
    // standard input at all.
    if (options.stdin_data) dup2(in_pipe[0], 0);
    else close(0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // Whatever this process was started with: the program sets its own.
    for (const int signal_number : {SIGPIPE, SIGXFSZ}) signal(signal_number, SIG_DFL);
    if (options.file_size_limit >= 0) {
      const rlim_t limit = static_cast<rlim_t>(options.file_size_limit);
      const rlimit rl{limit, limit};
      // Soft and hard limits are the same, so the program cannot raise it; a negative limit leaves
      // the inherited one in place.
      setrlimit(RLIMIT_FSIZE, &rl);
    }
    // Groups, group and user are dropped only when running as root; if any step fails the child
    // exits with 126 and does not run the program.
    if (options.unprivileged && geteuid() == 0) {
      if (setgroups(0, nullptr) || setgid(65534) || setuid(65534)) _exit(126);
    }
    // A failed chdir also exits with 126, while 127 marks a failed execve, so the two can be told
    // apart.
    if (chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent closes the child's ends, so the output pipes can reach end of file once the child
  // exits.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  Run_result result;
  // Without stdin data, the write end is closed before pumping and pump gets -1 for it.
  pump(options.stdin_data ? in_pipe[1] : (close(in_pipe[1]), -1), options.stdin_data.value_or(""),
       out_pipe[0], err_pipe[0], result);
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit code is returned as is; a child ended by a signal gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  std::error_code ignored;
  // A missing root gives an empty map, the same as the snapshot of an empty folder.
  if (!fs::exists(root, ignored)) return entries;
  for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    struct stat info;
    if (lstat(it->path().c_str(), &info) != 0) continue;
    std::ostringstream record;
    record << std::oct << info.st_mode << std::dec << ' ' << info.st_size << ' ';
    if (S_ISREG(info.st_mode)) record << read_file(it->path().string()).value_or("<unreadable>");
    // Each entry maps a path relative to root to its octal mode, size and, for a regular file, its
    // contents; lstat records a symlink itself, not its target.
    entries[fs::relative(it->path(), root).string()] = record.str();
  }
  return entries;
}

std::string escaped(const std::string& bytes) {
  std::string out;
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace test

namespace test {

void damage_table(const std::string& database, const std::string& table) {
  sqlite3* db = nullptr;
  sqlite3_open(database.c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno",
                     -1, &statement, nullptr);
  sqlite3_bind_text(statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<long> pages;
  while (sqlite3_step(statement) == SQLITE_ROW) pages.push_back(sqlite3_column_int(statement, 0));
  sqlite3_finalize(statement);
  int page_size = 0;
  sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
  if (sqlite3_step(statement) == SQLITE_ROW) page_size = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  // The table's leaf pages come from SQLite's dbstat virtual table, in page order; fewer than four
  // leaves, or no page size, throws.
  if (pages.size() < 4 || page_size == 0) throw std::runtime_error("table too small to damage");

  // Page numbers start at 1, so page p begins at (p - 1) times the page size; the leaf three
  // quarters through the list is taken, index 6 of 8 for example, and overwritten whole with 0xFF
  // bytes, leaving the file size as it was.
  const long page = pages[pages.size() * 3 / 4];
  std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((page - 1) * page_size);
  const std::string garbage(static_cast<std::size_t>(page_size), '\xFF');
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// libstdc++ hashes bytes eight at a time: each block is mixed by a bijection
// and folded into the state by xor and multiply. So for any first block
// there is a second block that brings the state to one chosen value.
std::vector<std::string> colliding_handles(std::size_t count) {
  // Every handle is two 8-byte blocks, hence the fixed length of 16 mixed into the starting state.
  const std::uint64_t mul = 0xc6a4a7935bd1e995, seed = 0xc70f6907, length = 16;
  std::uint64_t inverse = mul;  // mod 2^64, by Newton's iteration
  // mul is odd, so it is its own inverse modulo 8; each Newton step doubles the number of correct
  // low bits, 3 to 6, 12, 24, 48 and 96, so six steps cover all 64.
  for (int i = 0; i < 6; ++i) inverse *= 2 - mul * inverse;
  const auto shift_mix = [](std::uint64_t v) { return v ^ (v >> 47); };
  const auto mix = [&](std::uint64_t block) { return shift_mix(block * mul) * mul; };
  // shift_mix by 47 undoes itself on 64-bit values, so applying the inverse multiplier on both
  // sides of it makes unmix(mix(b)) equal b.
  const auto unmix = [&](std::uint64_t mixed) { return shift_mix(mixed * inverse) * inverse; };
  const std::uint64_t state_before_second = 0x5eed5eed5eed5eed;
  std::vector<std::string> handles;
  for (std::uint64_t n = 0; handles.size() < count; ++n) {
    char first[9];
    // The first block is n as eight hex digits, so no two handles share their first half.
    std::snprintf(first, sizeof first, "%08llx", static_cast<unsigned long long>(n));
    std::uint64_t block = 0;
    std::memcpy(&block, first, 8);
    const std::uint64_t state = ((seed ^ (length * mul)) ^ mix(block)) * mul;
    // state is the hash state after the first block; the second block is chosen so that xoring its
    // mix into state gives state_before_second, making the state after both blocks, and so the
    // hash, the same for every handle.
    const std::uint64_t second = unmix(state_before_second ^ state);
    std::string handle(first, 8);
    for (int k = 0; k < 8; ++k) handle += static_cast<char>(second >> (8 * k) & 0xFF);
    // Candidates whose second block holds a NUL or a space byte are skipped, so the loop may try
    // more than count values of n.
    if (handle.find('\0') == std::string::npos && handle.find(' ') == std::string::npos) handles.push_back(handle);
  }
  return handles;
}

}  // namespace test
