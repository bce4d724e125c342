// The reader against a database that another process writes to while it is
// read. A VFS of the test's own, wrapping the system's, lets the test change
// the file at the moment it chooses: right after a given read of it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "fixture.h"
#include "ordering.h"
#include "platform.h"
#include "reader.h"
#include "scratch.h"
#include "stable_order.h"
#include "text_export.h"

namespace Parlomar {
namespace {

namespace fs = std::filesystem;

// The default VFS while it lives: the system's own, except that the
// `after_reads`th read of a main database file is followed by `change`.
class Changing_vfs {
 public:
  Changing_vfs(int after_reads, std::function<void()> change)
      : real_(sqlite3_vfs_find(nullptr)), after_reads_(after_reads), change_(std::move(change)) {
    vfs_.iVersion = 1;
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.mxPathname = real_->mxPathname;
    vfs_.zName = "changing";
    vfs_.pAppData = this;
    vfs_.xOpen = open;
    vfs_.xDelete = [](sqlite3_vfs* v, const char* name, int sync) { return real(v)->xDelete(real(v), name, sync); };
    vfs_.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* out) {
      return real(v)->xAccess(real(v), name, flags, out);
    };
    vfs_.xFullPathname = [](sqlite3_vfs* v, const char* name, int size, char* out) {
      return real(v)->xFullPathname(real(v), name, size, out);
    };
    vfs_.xDlOpen = [](sqlite3_vfs* v, const char* name) { return real(v)->xDlOpen(real(v), name); };
    vfs_.xDlError = [](sqlite3_vfs* v, int size, char* out) { real(v)->xDlError(real(v), size, out); };
    vfs_.xDlSym = [](sqlite3_vfs* v, void* library, const char* symbol) {
      return real(v)->xDlSym(real(v), library, symbol);
    };
    vfs_.xDlClose = [](sqlite3_vfs* v, void* library) { real(v)->xDlClose(real(v), library); };
    vfs_.xRandomness = [](sqlite3_vfs* v, int size, char* out) { return real(v)->xRandomness(real(v), size, out); };
    vfs_.xSleep = [](sqlite3_vfs* v, int microseconds) { return real(v)->xSleep(real(v), microseconds); };
    vfs_.xCurrentTime = [](sqlite3_vfs* v, double* now) { return real(v)->xCurrentTime(real(v), now); };
    vfs_.xGetLastError = [](sqlite3_vfs* v, int size, char* out) {
      return real(v)->xGetLastError(real(v), size, out);
    };
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~Changing_vfs() { sqlite3_vfs_unregister(&vfs_); }
  Changing_vfs(const Changing_vfs&) = delete;
  Changing_vfs& operator=(const Changing_vfs&) = delete;

  int reads() const { return reads_; }

 private:
  // The system's file follows this one in the memory SQLite gives.
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
    Changing_vfs* owner;  // null but for a main database file
  };

  static sqlite3_vfs* real(sqlite3_vfs* vfs) { return static_cast<Changing_vfs*>(vfs->pAppData)->real_; }
  static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

  static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* base, int flags, int* out_flags) {
    auto* file = reinterpret_cast<File*>(base);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->owner = flags & SQLITE_OPEN_MAIN_DB ? static_cast<Changing_vfs*>(vfs->pAppData) : nullptr;
    const int result = real(vfs)->xOpen(real(vfs), name, file->real, flags, out_flags);
    file->base.pMethods = file->real->pMethods ? &methods() : nullptr;
    return result;
  }

  static int read(sqlite3_file* base, void* buffer, int size, sqlite3_int64 offset) {
    const int result = real(base)->pMethods->xRead(real(base), buffer, size, offset);
    Changing_vfs* owner = reinterpret_cast<File*>(base)->owner;
    if (owner && ++owner->reads_ == owner->after_reads_) owner->change_();
    return result;
  }

  // Version 1: no shared memory and no memory-mapped reads, so that every
  // page comes through xRead.
  static const sqlite3_io_methods& methods() {
    static const sqlite3_io_methods forwarding = [] {
      sqlite3_io_methods m{};
      m.iVersion = 1;
      m.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
      m.xRead = read;
      m.xWrite = [](sqlite3_file* f, const void* data, int size, sqlite3_int64 offset) {
        return real(f)->pMethods->xWrite(real(f), data, size, offset);
      };
      m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); };
      m.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
      m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); };
      m.xLock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); };
      m.xUnlock = [](sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); };
      m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
        return real(f)->pMethods->xCheckReservedLock(real(f), out);
      };
      m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
        return real(f)->pMethods->xFileControl(real(f), op, arg);
      };
      m.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
      m.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
      return m;
    }();
    return forwarding;
  }

  sqlite3_vfs vfs_{};
  sqlite3_vfs* real_;
  const int after_reads_;
  const std::function<void()> change_;
  int reads_ = 0;
};

const int messages = 2000;  // in about 150 pages of the database
const int change_after_reads = 20;

// A backup's database in a scratch folder, last written a day ago, and a
// working folder holding an earlier sms.txt.
struct Backup {
  test::Scratch scratch;
  const fs::path database = fs::path(scratch.dir()) / "backup" / "db";
  const fs::path work = fs::path(scratch.dir()) / "work";
  fs::file_time_type written;

  Backup() {
    test::make_database(database.string(), test::large_database_sql(messages));
    test::write_file(work / "sms.txt", test::earlier_export);
    written = fs::last_write_time(database) - std::chrono::hours(24);
    fs::last_write_time(database, written);
  }

  void read(Message_list& list) const {
    read_messages(scratch.dir(), L"backup", path_separator + std::wstring(L"db"), list);
  }

  // Another writer's work on the file, each leaving every other fact as it
  // was: the last-write time is set back after a write.
  void append_page() const {
    std::ofstream(database, std::ios::binary | std::ios::app) << std::string(4096, '\0');
    fs::last_write_time(database, written);
  }
  void add_to_byte_27(char amount) const {
    {
      std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
      char byte = 0;
      file.seekg(27);
      file.get(byte);
      file.seekp(27);
      file.put(static_cast<char>(byte + amount));
    }
    fs::last_write_time(database, written);
  }
  void write_a_minute_later() const { fs::last_write_time(database, written + std::chrono::minutes(1)); }
};

TEST(ReaderChange, AFileRewrittenUnchangedIsReadWhole) {
  const Backup backup;
  // Byte 27 written over with itself: a write, but no fact of the file changes.
  Changing_vfs vfs(change_after_reads, [&backup] { backup.add_to_byte_27(0); });
  Message_list list;
  backup.read(list);
  EXPECT_GT(vfs.reads(), 5 * change_after_reads) << "the change would not fall well within the reading";
  ASSERT_EQ(list.records.size(), static_cast<std::size_t>(messages));
  for (int i = 0; i < messages; ++i) EXPECT_EQ(list.records[static_cast<std::size_t>(i)].rowid, i + 1);
}

struct Change {
  const char* fact;
  void (*make)(const Backup&);
};

void PrintTo(const Change& change, std::ostream* os) { *os << change.fact; }

class ReaderChangeOf : public ::testing::TestWithParam<Change> {};

// The reading itself succeeds, as the pages it needs stay as they were: only
// the look at the file after it shows the change.
TEST_P(ReaderChangeOf, OneFactAloneIsAReadFailureBeforeTheExport) {
  const Backup backup;
  Changing_vfs vfs(change_after_reads, [&backup] { GetParam().make(backup); });
#ifdef _WIN32
  // Shown in a box, not on standard error.
  const ::testing::Matcher<const std::string&> box = ::testing::ContainsRegex("");
#else
  const ::testing::Matcher<const std::string&> box =
      ::testing::Eq(std::string("Error: Reading SMS database failed.\nSQLite error code: 5\n"));
#endif
  // The main flow from the reading on.
  EXPECT_EXIT(
      {
        fs::current_path(backup.work);
        Message_list list;
        backup.read(list);
        write_export(order_messages(list, test::by_handle));
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), box);
  EXPECT_EQ(test::read_file(backup.work / "sms.txt"), test::earlier_export);
}

INSTANTIATE_TEST_SUITE_P(Facts, ReaderChangeOf,
                         ::testing::Values(Change{"Size", [](const Backup& b) { b.append_page(); }},
                                           Change{"LastWriteTime", [](const Backup& b) { b.write_a_minute_later(); }},
                                           Change{"ChangeCounter", [](const Backup& b) { b.add_to_byte_27(1); }}),
                         [](const ::testing::TestParamInfo<Change>& change) { return std::string(change.param.fact); });

}  // namespace
}  // namespace Parlomar
