// Shared helpers of the native tests: scratch folders, environment guards,
// running a program as a user would, and (from fixture.h) the fixtures that
// the tests of both builds make.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fixture.h"

namespace test {

/// A fresh folder, removed with everything in it when the guard goes.
class Scoped_temp_dir {
 public:
  Scoped_temp_dir() : Scoped_temp_dir("quenwick-test-") {}
  ~Scoped_temp_dir();
  Scoped_temp_dir(const Scoped_temp_dir&) = delete;
  Scoped_temp_dir& operator=(const Scoped_temp_dir&) = delete;
  explicit Scoped_temp_dir(const std::string& prefix);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// Sets (or, with nullopt, unsets) environment variables and restores them.
class Env_guard {
 public:
  explicit Env_guard(const std::map<std::string, std::optional<std::string>>& values);
  Env_guard(const std::string& name, const std::optional<std::string>& value)
      : Env_guard(std::map<std::string, std::optional<std::string>>{{name, value}}) {}
  ~Env_guard();
  Env_guard(const Env_guard&) = delete;
  Env_guard& operator=(const Env_guard&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

/// Makes the current working directory `path` until the guard goes.
class Cwd_guard {
 public:
  explicit Cwd_guard(const std::string& path);
  ~Cwd_guard();
  Cwd_guard(const Cwd_guard&) = delete;
  Cwd_guard& operator=(const Cwd_guard&) = delete;

 private:
  std::string saved_;
};

/// Removes `path` and everything below it, giving folders back the owner's
/// permissions first (tests take them away).
void remove_tree(const std::string& path);

/// The bytes of a byte string as text, and text as a byte string of type B.
template <class B>
std::string to_text(const B& bytes) {
  return std::string(bytes.begin(), bytes.end());
}
template <class B>
B to_bytes(const std::string& text) {
  return B(text.begin(), text.end());
}

/// One run of a program, with every signal's default action, as a shell
/// would start it.
struct Run_options {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;  // the whole environment
  std::string cwd;
  std::optional<std::string> stdin_data;  // nullopt: standard input closed
  long file_size_limit = -1;              // bytes; -1: none
  bool unprivileged = false;              // run as nobody when started as root
  // The stream is a pipe whose reader is gone before the program starts.
  bool stdout_reader_gone = false;
  bool stderr_reader_gone = false;
};
struct Run_result {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out;
  std::string err;
};
Run_result run(const Run_options& options);

/// Every file and folder below `root`: relative path, mode, size, contents.
std::map<std::string, std::string> snapshot(const std::string& root);

/// Bytes for a test name or a diff: printable ASCII kept, the rest escaped.
std::string escaped(const std::string& bytes);

}  // namespace test

namespace test {

/// Overwrites one leaf page of `table`, three quarters of the way through
/// it, with garbage, so that reading the table fails part way.
void damage_table(const std::string& database, const std::string& table);

/// `count` distinct handles of 16 bytes, neither blank nor zero, whose
/// std::hash<std::string_view> values are all the same: a hash table keyed by
/// that hash puts them all in one bucket.
std::vector<std::string> colliding_handles(std::size_t count);

}  // namespace test
