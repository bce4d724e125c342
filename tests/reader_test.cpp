/*
 * Tests read_messages against small SQLite databases built in a temporary folder: which records
 * each message and handle pair produces and how text, dates and handles come out, that reading
 * leaves the backup's files untouched in both journal modes, how database_uri escapes paths, and
 * that each kind of failure exits with code 1 and its own message. The Reader fixture keeps every
 * list it reads, so a test can hold several results at once.
 */
#include "reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <tuple>

#include "test_util.h"

namespace Parlomar {
namespace {

using test::Scoped_temp_dir;

// handle.id has no type here, so an integer stays an integer and NULL is allowed.
const char* const reader_fixture =
    "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text, date, is_from_me);"
    "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id);"
    "CREATE TABLE chat_handle_join (chat_id, handle_id);"
    "CREATE TABLE chat_message_join (chat_id, message_id);"
    "INSERT INTO handle VALUES (1, '+1 555 0100'), (2, 'a@b.c'), (3, 42), (4, NULL), (5, '   ');"
    // chat 1: two handles; 2: an integer id; 3: no handle at all, only a missing one;
    // 4: a null id; 5: spaces only.
    "INSERT INTO chat_handle_join VALUES (1, 1), (1, 2), (2, 3), (3, 99), (4, 4), (5, 5);"
    "INSERT INTO message VALUES"
    " (1, 'hello', 10, 1),"
    " (2, 'two chats', 20, 0),"
    " (3, 'no chat', 30, 1),"
    " (4, 'chat without handle', 40, 1),"
    " (5, NULL, NULL, NULL),"
    " (6, CAST(X'6162006364' AS TEXT), 60, 4294967296),"
    " (7, 'a' || char(65532) || 'b', 479466300, 0);"
    "INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (2, 2), (3, 4), (4, 5), (5, 6), (2, 7);";

// Lists are kept in a deque because adding at its end leaves references to earlier elements valid,
// so records returned by read stay usable after later reads.
struct Reader : ::testing::Test {
  Scoped_temp_dir dir;
  // Copies each char of the folder path into a wchar_t and adds a slash; read_messages is given
  // this root, a backup folder name and "/db" separately, while db_path builds the same file as
  // one string for creating it.
  std::wstring root() const { return std::wstring(dir.path().begin(), dir.path().end()) + L"/"; }
  std::string db_path(const std::string& name) const { return dir.path() + "/" + name + "/db"; }
  // A list of its own for every read.
  const std::pmr::deque<Message>& read(const std::string& name) {
    lists.emplace_back();
    read_messages(root(), std::wstring(name.begin(), name.end()), L"/db", lists.back());
    return lists.back().records;
  }
  std::deque<Message_list> lists;
};

TEST_F(Reader, GivesOneRecordPerMessageAndHandleInRowOrder) {
  test::make_database(db_path("b"), reader_fixture);
  const auto& messages = read("b");

  using Row = std::tuple<std::int64_t, std::string, std::int64_t, std::int64_t, std::string>;
  std::vector<Row> rows;
  for (const Message& m : messages) rows.emplace_back(m.rowid, test::to_text(m.text), m.date, m.is_from_me, test::to_text(m.handle));
  // The rows of one message come in an order the library chooses.
  std::vector<Row> sorted = rows;
  // Sorting whole rows sets each message's records in handle order, so the comparison with
  // expected ignores the order the library picks within one message, while the check below still
  // requires rowids never to go down.
  std::stable_sort(sorted.begin(), sorted.end());
  EXPECT_EQ(rows.size(), sorted.size());
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LE(std::get<0>(rows[i - 1]), std::get<0>(rows[i]));

  // From the fixture: message 1 gets both handles of chat 1 and message 2 all three of chats 1 and
  // 2; messages 3 and 4 give nothing, having no chat or only a missing handle; a null or all-space
  // id gives an empty handle, spaces are dropped from "+1 555 0100", NULL text and date become
  // empty and 0, text stops at a NUL byte, U+FFFC is removed, and 4294967296 survives as a 64-bit
  // value.
  const std::vector<Row> expected = {
      {1, "hello", 10, 1, "+15550100"},
      {1, "hello", 10, 1, "a@b.c"},
      {2, "two chats", 20, 0, "+15550100"},
      {2, "two chats", 20, 0, "42"},
      {2, "two chats", 20, 0, "a@b.c"},
      {5, "", 0, 0, ""},
      {6, "ab", 60, 4294967296, ""},
      {7, "ab", 479466300, 0, "42"},
  };
  EXPECT_EQ(sorted, expected);
}

TEST_F(Reader, EmptyTablesGiveAnEmptyList) {
  test::make_database(db_path("b"), test::message_schema);
  EXPECT_TRUE(read("b").empty());
}

TEST_F(Reader, LeavesTheBackupAsItFoundIt) {
  // Both journal modes are tried because opening a WAL database can create -wal and -shm files
  // beside it; the snapshot covers the whole folder, so any new, changed or removed file shows.
  for (const char* mode : {"DELETE", "WAL"}) {
    SCOPED_TRACE(mode);
    test::make_database(db_path(mode), std::string("PRAGMA journal_mode=") + mode + ";" + reader_fixture);
    const auto before = test::snapshot(dir.path());
    // Eight records, as the row test above works out from the same fixture.
    EXPECT_EQ(read(mode).size(), 8u);
    EXPECT_EQ(test::snapshot(dir.path()), before);
  }
}

TEST(DatabaseUri, EscapesEveryByteThatCouldChangeTheOpenAndNamesNoHost) {
  const struct {
    const wchar_t* path;
    const char* uri;
  } cases[] = {
      {L"/a b/%#?&=+:\\/\u00e9.db", "file:///a%20b/%25%23%3F%26%3D%2B%3A%5C/%C3%A9.db?mode=ro&immutable=1"},
      {L"/A-z_0.9~/x", "file:///A-z_0.9~/x?mode=ro&immutable=1"},
      // Two slashes begin a path here, not a host.
      {L"//home/me/x", "file:////home/me/x?mode=ro&immutable=1"},
      {L"C:\\Users\\me\\x", "file:C%3A%5CUsers%5Cme%5Cx?mode=ro&immutable=1"},
      {L"\\\\server\\share\\me\\x", "file:%5C%5Cserver%5Cshare%5Cme%5Cx?mode=ro&immutable=1"},
      {L"relative/x", "file:relative/x?mode=ro&immutable=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(database_uri(c.path), c.uri);
}

using ReaderDeath = Reader;

TEST_F(ReaderDeath, ReportsEachFailureAndCreatesNothing) {
  // One backup per failure: a file of 4096 x bytes that is not a database, a database lacking the
  // tables the query names, a database with one leaf page of message wiped, and a folder with no
  // db in it.
  test::write_file(db_path("text"), std::string(4096, 'x'));
  test::make_database(db_path("other"), "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text);");
  test::make_database(db_path("damaged"), test::large_database_sql());
  test::damage_table(db_path("damaged"), "message");
  test::make_dirs(dir.path() + "/vanished");

  const struct {
    const char* name;
    std::string error;
  } cases[] = {
      {"text", "SQL statement preparation failed. \nSQLite error code: 26"},
      {"other", "SQL statement preparation failed. \nSQLite error code: 1"},
      {"damaged", "Reading SMS database failed.\nSQLite error code: 11"},
      {"vanished", "Unable to open SMS database:\n" + db_path("vanished") +
                       "\nSQLite error code: unable to open database file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = test::snapshot(dir.path());
    // Each read runs in a child that must exit with code 1 and print exactly the expected text on
    // standard error; 26, 1 and 11 are SQLite's codes for not a database, generic error and
    // corruption.
    EXPECT_EXIT(read(c.name), ::testing::ExitedWithCode(1), ::testing::Eq("Error: " + c.error + "\n"));
    // The snapshot taken before each case shows that the failed open or read left no journal or
    // other file behind.
    EXPECT_EQ(test::snapshot(dir.path()), before);
  }
}

}  // namespace
}  // namespace Parlomar
