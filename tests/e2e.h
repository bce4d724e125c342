// The end-to-end harness: a scratch world per case, one run of the built
// program in it, and every check a case asks for.
//
// Target, from the environment:
//   native (default): the binary QUENWICK_EXE (built in by CMake), with
//     XDG_DATA_HOME pointing at the scratch data folder.
//   QUENWICK_E2E_TARGET=wine: QUENWICK_EXE is quenwick.exe, run through the
//     runner QUENWICK_WINE_RUN in the prefix WINEPREFIX, whose roaming folder
//     holds the backup tree.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"

namespace e2e {

class World;

struct Case {
  std::string name;
  std::function<void(World&)> setup;
  std::vector<std::string> args;
  std::optional<std::string> input = "";  // nullopt: standard input closed
  // "{list}" in `out` is the backup list: for each backup, in the order the
  // program is given them, its number and then its line here.
  std::map<std::string, std::string> list;
  int chosen = 0;  // "{chosen}" in `sms` is the name of this backup of the list
  // Expected. "{root}" stands for the backup root and "{data}" for the data
  // folder as the program names them; standard output ends lines with CR LF
  // on Windows.
  std::string out;
  std::optional<std::string> out_windows;  // standard output of the Windows build, where it differs
  int status = 0;
  std::string err;
  std::optional<std::string> sms;  // nullopt: the previous export stays as it was
  bool partial_export = false;     // sms.txt holds a new export cut short
  bool previous_export = true;     // an earlier sms.txt lies in the working folder
  // Native runs only: environment changes (nullopt unsets; "{data}" expands).
  std::map<std::string, std::optional<std::string>> env;
  bool native_only = false;
  bool unprivileged = false;  // run as nobody (native, when started as root)
  long file_size_limit = -1;
  double time_limit = 0;                   // seconds the run may take (four times under Wine); 0: none
  bool previous_export_read_only = false;  // the earlier sms.txt may not be written
  bool export_to_full_device = false;      // sms.txt is a link to /dev/full
  // The stream leads into a pipe whose reader is gone: nothing of it is seen.
  bool stdout_reader_gone = false;
  bool stderr_reader_gone = false;
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// A backup directory whose message database is built from `sql`, its
  /// last-write time set to `modified` (seconds since 1970) when given.
  void backup(const std::string& name, const std::string& sql, std::optional<std::int64_t> modified = {});
  /// A backup directory whose database file holds `contents`.
  void backup_file(const std::string& name, const std::string& contents);
  /// A folder below the backup root ("" makes the root itself).
  void dir(const std::string& relative);
  /// A file below the backup root.
  void file(const std::string& relative, const std::string& contents);
  /// A message database built from `sql` at a path below the backup root.
  void database_at(const std::string& relative, const std::string& sql);
  /// A named pipe below the backup root (with its parent folders).
  void fifo(const std::string& relative);
  /// Sets the permission bits of a path below the backup root ("" is the root).
  void mode(const std::string& relative, unsigned bits);
  /// A backup reached through a symbolic link in the root.
  void linked_backup(const std::string& name, const std::string& sql, std::int64_t modified);
  /// Takes every permission away from the other users (run such cases unprivileged).
  void private_to_owner(const std::string& relative);
  void read_only(const std::string& relative);
  void work_read_only();
  void root_is_file();
  void work_file_is_directory();

  std::string database(const std::string& name) const;
  const std::string& root() const { return root_; }
  const std::string& work() const { return work_; }
  const std::string& data() const { return data_; }

  /// Runs the case's program; fills in what the case expects and checks it.
  void check(const Case& c);
  /// One run of the program in this world, with the case's input and settings.
  test::Run_result run(const Case& c) const;

 private:
  std::string expand(const std::string& text, const Case& c) const;
  std::vector<std::string> listed() const;
  std::string list(const Case& c) const;

  test::Scoped_temp_dir scratch_{"quenwick-e2e-"};
  std::string data_, root_, work_;
  std::set<std::string> backups_;  // the backups this world made, by name
};

bool on_wine();

/// Builds the world for `c`, runs the program and checks everything.
void check(const Case& c);

/// A SQL string literal of `text`, any bytes.
std::string sql_text(const std::string& text);

/// The sms.txt that lies in the working folder before a run.
using test::earlier_export;

/// What the program writes on its own.
inline const std::string success = "Message: Export successful.\n";
inline const std::string list_head = "List of available iPhone backups:\n";
inline const std::string prompt = "\nEnter number of the backup to be exported: ";

/// 2016-03-05 and 2015-11-12, noon UTC.
inline constexpr std::int64_t march_5 = 1457179200, november_12 = 1447329600;

/// One message, in a chat of its own with these handle ids.
struct Row {
  std::vector<std::string> handles;
  std::string text;
  std::int64_t date = 0;
  int is_from_me = 0;
};

/// A whole message database holding `rows`, rowids from 1; a handle id named
/// twice is one handle row.
std::string messages_sql(const std::vector<Row>& rows);

/// A database of one message, "from NAME", received from "h", and its export.
std::string from_sql(const std::string& name);
std::string from_sms(const std::string& name);

/// Three backups: alpha and gamma modified on 5 March 2016, beta on
/// 12 November 2015, each holding from_sql of its name.
void three_backups(World& w);

/// A choice among three_backups with `input` on standard input: the export
/// of backup number `chosen`, or with 0 the invalid-number error.
Case choice(const std::string& name, const std::optional<std::string>& input, int chosen);

}  // namespace e2e

namespace e2e {
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

/// Names each parameterised test after its case.
inline std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
}  // namespace e2e
