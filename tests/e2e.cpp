/*
 * Builds a scratch world per case, runs the built program in it and checks every result. World
 * keeps three folders: a data folder holding the backup tree, the backup root inside it, and a
 * work folder used as the program's working directory. It also keeps the set of backup names it
 * made. A case's setup fills the tree through World's helpers, then check plants an earlier
 * sms.txt, snapshots the tree, runs the program and compares status, streams and sms.txt after
 * expanding placeholders. Under Wine the data folder is the prefix's roaming folder, so its backup
 * tree is cleared on construction and removed on destruction.
 */
#include "e2e.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <stdexcept>

#include "test_util.h"

namespace fs = std::filesystem;

namespace e2e {

namespace {

// Appended directly to a backup's path, so it starts with a slash.
const char db_relative[] = "/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28";
const char backup_folder[] = "/Apple Computer/MobileSync/Backup/";

// An unset variable and an empty one both give the fallback.
std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

std::string wine_user() { return env_or("USER", "root"); }

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// Anything but "wine", unset included, selects the native target.
bool on_wine() { return env_or("QUENWICK_E2E_TARGET", "native") == "wine"; }

// A hex blob cast to TEXT lets any byte reach the database unchanged, quotes and invalid UTF-8
// included; for example "h'" becomes CAST(X'6827' AS TEXT).
std::string sql_text(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string sql = "CAST(X'";
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    sql += hex[c >> 4];
    sql += hex[c & 0xF];
  }
  return sql + "' AS TEXT)";
}

World::World() {
  // Open to all, so that a case can run as an unprivileged user.
  chmod(scratch_.path().c_str(), 0755);
  // Natively the data folder lies inside the scratch folder and reaches the program as
  // XDG_DATA_HOME in run.
  data_ = on_wine() ? env_or("QUENWICK_WINE_ROAMING",
                             env_or("WINEPREFIX", "") + "/drive_c/users/" + wine_user() + "/AppData/Roaming")
                    : scratch_.path() + "/data";
  root_ = data_ + backup_folder;
  work_ = scratch_.path() + "/work";
  test::make_dirs(work_);
  chmod(work_.c_str(), 0777);
  // The prefix outlives each case, so a tree left by an earlier case is removed before this one is
  // built.
  if (on_wine()) fs::remove_all(data_ + "/Apple Computer");
  test::make_dirs(data_);
}

// The scratch folder goes by itself; under Wine the backup tree lies in the
// prefix's roaming folder instead.
World::~World() {
  if (on_wine()) test::remove_tree(data_ + "/Apple Computer");
}

std::string World::database(const std::string& name) const { return root_ + name + db_relative; }

namespace {

void set_modified(const std::string& path, std::int64_t seconds) {
  // Access and modification times both get `seconds`; flag 0 follows a symbolic link.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat failed");
}

}  // namespace

void World::backup(const std::string& name, const std::string& sql, std::optional<std::int64_t> modified) {
  test::make_database(database(name), sql);
  if (modified) set_modified(database(name), *modified);
  // Only names recorded here are counted by listed.
  backups_.insert(name);
}

void World::backup_file(const std::string& name, const std::string& contents) {
  test::write_file(database(name), contents);
  backups_.insert(name);
}

void World::dir(const std::string& relative) { test::make_dirs(root_ + relative); }

void World::file(const std::string& relative, const std::string& contents) {
  test::write_file(root_ + relative, contents);
}

void World::database_at(const std::string& relative, const std::string& sql) {
  test::make_database(root_ + relative, sql);
}

void World::fifo(const std::string& relative) {
  // mkfifo creates no parent folders, so they are made first.
  test::make_dirs(fs::path(root_ + relative).parent_path().string());
  if (mkfifo((root_ + relative).c_str(), 0644) != 0) throw std::runtime_error("mkfifo failed");
}

void World::mode(const std::string& relative, unsigned bits) {
  if (chmod((root_ + relative).c_str(), static_cast<mode_t>(bits)) != 0) throw std::runtime_error("chmod failed");
}

void World::linked_backup(const std::string& name, const std::string& sql, std::int64_t modified) {
  // The real backup lies outside the root; the root holds only the link.
  const std::string target = data_ + "/elsewhere/" + name;
  test::make_database(target + db_relative, sql);
  set_modified(target + db_relative, modified);
  // Ensures the root exists before the link is placed in it.
  dir("");
  symlink(target.c_str(), (root_ + name).c_str());
  backups_.insert(name);
}

void World::private_to_owner(const std::string& relative) {
  struct stat info;
  // Only the owner's bits are kept.
  if (stat((root_ + relative).c_str(), &info) == 0) chmod((root_ + relative).c_str(), info.st_mode & 0700);
  // An unprivileged run cannot see this backup, so its first path component, the backup name,
  // leaves the expected list.
  backups_.erase(relative.substr(0, relative.find('/')));
}

void World::work_read_only() { chmod(work_.c_str(), 0555); }

void World::read_only(const std::string& relative) {
  // Both the backup folder and its 3d folder lose write permission.
  for (const std::string& path : {root_ + relative + "/3d", root_ + relative}) chmod(path.c_str(), 0555);
}

// root_ ends with '/', which is dropped so that a file takes the root's place.
void World::root_is_file() { test::write_file(root_.substr(0, root_.size() - 1), "not a folder"); }

void World::work_file_is_directory() { test::make_dirs(work_ + "/sms.txt"); }

// The backups this world made, in the order the program is given them:
// the file system's order natively; under Wine, names compared with ASCII
// letters upper-cased, then as they are (Wine sorts what it lists).
std::vector<std::string> World::listed() const {
  std::vector<std::string> names;
  // If the root cannot be opened, the list is empty.
  DIR* listing = opendir(root_.c_str());
  while (const dirent* entry = listing ? readdir(listing) : nullptr)
    if (backups_.count(entry->d_name)) names.push_back(entry->d_name);
  if (listing) closedir(listing);
  if (on_wine()) {
    const auto upper = [](std::string name) {
      for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      return name;
    };
    // Upper-cased names compare first and the names as they are break ties, so "beta" precedes
    // "Gamma", and "A" precedes "a".
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
      const std::string ua = upper(a), ub = upper(b);
      return ua != ub ? ua < ub : a < b;
    });
  }
  return names;
}

// The case's list lines numbered in the order the program is given them.
std::string World::list(const Case& c) const {
  std::string list;
  int number = 0;
  // at throws if a listed backup has no line in the case.
  for (const std::string& name : listed()) list += std::to_string(++number) + c.list.at(name);
  return list;
}

std::string World::expand(const std::string& text, const Case& c) const {
  // listed runs only when the case gives a list.
  std::string out = c.list.empty() ? text : replace_all(text, "{list}", list(c));
  if (on_wine()) {
    const std::string roaming =
        env_or("QUENWICK_WINE_ROAMING_WINDOWS", "C:\\users\\" + wine_user() + "\\AppData\\Roaming");
    // Under Wine {root} becomes the Windows path with backslashes, and {data} stays unexpanded.
    out = replace_all(out, "{root}", roaming + replace_all(backup_folder, "/", "\\"));
    return out;
  }
  out = replace_all(out, "{root}", root_);
  return replace_all(out, "{data}", data_);
}

test::Run_result World::run(const Case& c) const {
  test::Run_options options;
  options.cwd = work_;
  options.stdin_data = c.input;
  options.file_size_limit = c.file_size_limit;
  // A fixed TZ of UTC0 makes the dates in the list and the export independent of the host.
  options.env = {{"PATH", "/usr/bin:/bin"}, {"TZ", "UTC0"}};
  if (on_wine()) {
    // The runner comes first and takes the executable as its argument.
    options.argv = {env_or("QUENWICK_WINE_RUN", ""), env_or("QUENWICK_EXE", "")};
    for (const char* name : {"WINEPREFIX", "HOME", "USER", "WINESERVER", "WINELOADER"})
      if (const char* value = std::getenv(name)) options.env[name] = value;
  } else {
    options.argv = {env_or("QUENWICK_EXE", QUENWICK_EXE)};
    options.env["XDG_DATA_HOME"] = data_;
    // A sanitized build runs the program with the tests' sanitizer settings.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) options.env[name] = value;
    // The case's changes come last so they override; nullopt removes the variable.
    for (const auto& [name, value] : c.env) {
      if (value) options.env[name] = replace_all(*value, "{data}", data_);
      else options.env.erase(name);
    }
    options.unprivileged = c.unprivileged;
  }
  options.argv.insert(options.argv.end(), c.args.begin(), c.args.end());
  options.stdout_reader_gone = c.stdout_reader_gone;
  options.stderr_reader_gone = c.stderr_reader_gone;
  return test::run(options);
}

void World::check(const Case& c) {
  if (c.setup) c.setup(*this);
  const std::string sms_path = work_ + "/sms.txt";
  if (c.previous_export) {
    test::write_file(sms_path, earlier_export);
    chmod(sms_path.c_str(), c.previous_export_read_only ? 0444 : 0666);
  }
  // Writing to /dev/full fails for lack of space, so the export cannot finish.
  if (c.export_to_full_device) fs::create_symlink("/dev/full", sms_path);

  // The snapshot is taken after setup and the earlier sms.txt, so only the run's own changes to
  // the tree count.
  const auto before = test::snapshot(data_ + "/Apple Computer");
  const auto started = std::chrono::steady_clock::now();
  const test::Run_result result = run(c);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(test::snapshot(data_ + "/Apple Computer"), before) << "the backup tree changed";
  if (c.time_limit > 0) {
    // Under Wine every run also starts the Windows layer.
    const double limit = on_wine() ? 4 * c.time_limit : c.time_limit;
    EXPECT_LE(took.count(), limit) << "the run took too long";
  }

  // Under Wine out_windows is used when given, and line ends become CR LF after expansion.
  std::string out = expand(on_wine() ? c.out_windows.value_or(c.out) : c.out, c);
  if (on_wine()) out = replace_all(out, "\n", "\r\n");
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(test::escaped(result.out), test::escaped(out));
  EXPECT_EQ(test::escaped(result.err), test::escaped(expand(c.err, c)));
  if (c.export_to_full_device) {
    EXPECT_TRUE(fs::is_symlink(sms_path) && fs::read_symlink(sms_path) == "/dev/full") << "the link was replaced";
    // The file behind the link cannot hold an export, so the sms.txt checks are skipped.
    return;
  }
  const std::optional<std::string> sms = test::read_file(sms_path);
  // Only the first matching expectation applies: a cut-short export, then an exact export, then
  // the earlier file kept, then no file at all.
  if (c.partial_export) {
    ASSERT_TRUE(sms.has_value());
    EXPECT_NE(*sms, earlier_export);
    EXPECT_LE(static_cast<long>(sms->size()), c.file_size_limit);
  } else if (c.sms) {
    // chosen counts from 1 in the order listed gives.
    const std::string expected = c.chosen ? replace_all(*c.sms, "{chosen}", listed().at(static_cast<std::size_t>(c.chosen - 1))) : *c.sms;
    EXPECT_EQ(test::escaped(sms.value_or("<no sms.txt>")), test::escaped(expected));
  } else if (c.previous_export) {
    EXPECT_EQ(sms, std::optional<std::string>(earlier_export)) << "the earlier export changed";
  } else if (!fs::is_directory(sms_path)) {
    EXPECT_EQ(sms, std::nullopt) << "sms.txt was created";
  }
}

std::string messages_sql(const std::vector<Row>& rows) {
  // Row i becomes message and chat i+1. Handle ids are numbered from 1 in first-seen order, so
  // rows {a,b} then {b} give a=1 and b=2, and chat 2 joins handle 2.
  std::string sql = test::message_schema;
  std::map<std::string, int> handle_ids;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string id = std::to_string(i + 1);
    for (const std::string& handle : rows[i].handles) {
      auto [it, added] = handle_ids.emplace(handle, static_cast<int>(handle_ids.size()) + 1);
      if (added)
        sql += "INSERT INTO handle (ROWID, id) VALUES (" + std::to_string(it->second) + ", " + sql_text(handle) + ");";
      sql += "INSERT INTO chat_handle_join VALUES (" + id + ", " + std::to_string(it->second) + ");";
    }
    sql += "INSERT INTO message (ROWID, text, date, is_from_me) VALUES (" + id + ", " + sql_text(rows[i].text) +
           ", " + std::to_string(rows[i].date) + ", " + std::to_string(rows[i].is_from_me) + ");";
    // Each message gets its own chat.
    sql += "INSERT INTO chat_message_join VALUES (" + id + ", " + id + ");";
  }
  return sql;
}

std::string from_sql(const std::string& name) { return messages_sql({{{"h"}, "from " + name}}); }
// Date 0 with TZ UTC0 formats as 01.01.2001 00:00, and is_from_me 0 writes R.
std::string from_sms(const std::string& name) { return "h\tR\t01.01.2001 00:00\tfrom " + name + "\r\n"; }

void three_backups(World& w) {
  // beta alone gets november_12, which matches the list lines in choice.
  for (const char* name : {"alpha", "beta", "gamma"})
    w.backup(name, from_sql(name), name[0] == 'b' ? november_12 : march_5);
}

Case choice(const std::string& name, const std::optional<std::string>& input, int chosen) {
  Case c{.name = name, .setup = three_backups, .input = input};
  c.list = {{"alpha", ". Modified: 5.3.2016 Directory: alpha \n"},
            {"beta", ". Modified: 12.11.2015 Directory: beta \n"},
            {"gamma", ". Modified: 5.3.2016 Directory: gamma \n"}};
  c.out = list_head + "{list}" + prompt;
  if (chosen) {
    c.chosen = chosen;
    c.err = success;
    c.sms = from_sms("{chosen}");
  } else {
    // With chosen 0 the case expects exit status 1 and the invalid-number error.
    c.status = 1;
    c.err = "Error: Invalid backup number.\n";
  }
  return c;
}

void check(const Case& c) {
  // Environment changes, an unprivileged run and native-only cases need POSIX, so they are skipped
  // under Wine.
  if (on_wine() && (c.native_only || !c.env.empty() || c.unprivileged)) GTEST_SKIP() << "POSIX only";
  World world;
  world.check(c);
}

}  // namespace e2e
