// End-to-end runs of the built program, as a user would run it: a backup
// tree in a scratch data folder, standard input, and then the exit status,
// standard output, the boxes (one "Caption: text" line each on standard
// error) and sms.txt, byte for byte. Every run also checks that the backup
// tree is exactly as it was before.
//
// The same cases run against the Windows build under Wine when
// QUENWICK_E2E_TARGET=wine (see e2e.h); cases that depend on POSIX
// specifics skip there.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "e2e.h"
#include "test_util.h"

namespace {

using e2e::Case;
using e2e::World;

using e2e::from_sms;
using e2e::from_sql;
using e2e::march_5;
using e2e::november_12;
using e2e::success;

// One message for each (handle, text), in this order.
std::vector<e2e::Row> one_each(const std::vector<std::pair<std::string, std::string>>& read) {
  // Each row names exactly one handle. An empty `read` gives no rows and so an empty message
  // table.
  std::vector<e2e::Row> rows;
  for (const auto& [handle, text] : read) rows.push_back({{handle}, text});
  return rows;
}

// The main path with one backup: it is exported without a prompt after "Exporting backup:". Each
// failure exits with status 1 and one error box. Fields left out take Case's defaults.
std::vector<Case> flow_cases() {
  return {
      {.name = "OneBackupIsExportedByteForByte",
       .setup = [](World& w) { w.backup("b1", test::sample_database_sql()); },
       .out = "Exporting backup: b1\n",
       .err = success,
       .sms = test::sample_sms},
      {.name = "ArgumentsChangeNothing",
       .setup = [](World& w) { w.backup("b1", test::sample_database_sql()); },
       .args = {"--help", "2", "/tmp"},
       .out = "Exporting backup: b1\n",
       .err = success,
       .sms = test::sample_sms},
      {.name = "NoRowsGiveAnEmptyExport",
       .setup = [](World& w) { w.backup("b1", test::message_schema); },
       .out = "Exporting backup: b1\n",
       .err = success,
       .sms = ""},
      {.name = "WalDatabaseInAReadOnlyBackupIsReadAndLeftAlone",
       .setup =
           [](World& w) {
             // The journal mode is set before any table is written, so the database file is in WAL
             // mode. With b1 read-only, the export must still succeed and, like every run, leave
             // the tree unchanged.
             w.backup("b1", "PRAGMA journal_mode=WAL;" + test::sample_database_sql());
             w.read_only("b1");
           },
       .out = "Exporting backup: b1\n",
       .err = success,
       .sms = test::sample_sms},
      {.name = "NoBackupsFound",
       .setup = [](World& w) { w.dir(""); },
       .status = 1,
       .err = "Error: No iPhone backups found.\n"},
      {.name = "RootThatDoesNotExistCannotBeListed",
       .status = 1,
       .err = "Error: Unable to list contents of directory:\n{root}\n"},
      {.name = "RootThatIsAFileCannotBeListed",
       .setup = [](World& w) { w.root_is_file(); },
       .status = 1,
       .err = "Error: Unable to list contents of directory:\n{root}\n"},
      {.name = "FileThatIsNotADatabase",
       .setup = [](World& w) { w.backup_file("b1", std::string(4096, 'x')); },
       .out = "Exporting backup: b1\n",
       .status = 1,
       .err = "Error: SQL statement preparation failed. \nSQLite error code: 26\n"},
      {.name = "DatabaseWithoutTheMessageTables",
       .setup = [](World& w) { w.backup("b1", "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text);"); },
       .out = "Exporting backup: b1\n",
       .status = 1,
       .err = "Error: SQL statement preparation failed. \nSQLite error code: 1\n"},
      {.name = "DamagedDatabaseIsAReadErrorNotASuccess",
       .setup =
           [](World& w) {
             // The database spans many pages, so damaging the message table's pages is found while
             // rows are stepped through, not when the statement is prepared. That is why the box
             // says reading failed, with SQLite error code 11.
             w.backup("b1", test::large_database_sql());
             test::damage_table(w.database("b1"), "message");
           },
       .out = "Exporting backup: b1\n",
       .status = 1,
       .err = "Error: Reading SMS database failed.\nSQLite error code: 11\n"},
      {.name = "ExportFileThatCannotBeCreated",
       .setup =
           [](World& w) {
             w.backup("b1", test::sample_database_sql());
             // With sms.txt being a folder, no earlier export can be placed there, hence
             // previous_export = false.
             w.work_file_is_directory();
           },
       .out = "Exporting backup: b1\n",
       .status = 1,
       .err = "Error: Unable to create output file: sms.txt\n",
       .previous_export = false},
  };
}

// Runs that depend on the POSIX stand-in: the data folder's lookup,
// permissions, links and resource limits.
std::vector<Case> posix_cases() {
  const std::string unset_error = "Error: Retrieving user roaming profile directory failed.\n";
  // An empty optional removes the variable from the environment, while "" keeps it set but empty.
  // The first two cases check that both give the same error.
  const std::optional<std::string> unset;
  return {
      {.name = "NoRoamingDirectoryWithBothVariablesUnset",
       .status = 1,
       .err = unset_error,
       .previous_export = false,
       .env = {{"XDG_DATA_HOME", unset}, {"HOME", unset}}},
      {.name = "NoRoamingDirectoryWithBothVariablesEmpty",
       .status = 1,
       .err = unset_error,
       .previous_export = false,
       .env = {{"XDG_DATA_HOME", ""}, {"HOME", ""}}},
      {.name = "NoRoamingDirectoryWithARelativeDataHome",
       .status = 1,
       .err = unset_error,
       .env = {{"XDG_DATA_HOME", "data"}, {"HOME", unset}}},
      {.name = "RootJoinsADataHomeWithATrailingSeparator",
       .status = 1,
       .err = "Error: Unable to list contents of directory:\n{data}/Apple Computer/MobileSync/Backup/\n",
       .env = {{"XDG_DATA_HOME", "{data}/"}}},
      {.name = "RootFallsBackOnHome",
       .status = 1,
       .err = "Error: Unable to list contents of directory:\n{data}/home/.local/share/Apple Computer/MobileSync/Backup/\n",
       .env = {{"XDG_DATA_HOME", unset}, {"HOME", "{data}/home/"}}},
      {.name = "DataHomeBeginningWithTwoSlashesNamesNoHost",
       .setup = [](World& w) { w.backup("b1", test::sample_database_sql()); },
       .out = "Exporting backup: b1\n",
       .err = success,
       .sms = test::sample_sms,
       .env = {{"XDG_DATA_HOME", "/{data}"}}},
      {.name = "DiscoveryKeepsOnlyBackupsInListingOrder",
       .setup =
           [](World& w) {
             // Only first, second and linked are valid backups, and they are listed in that order.
             // The dates march_5 and november_12 give the expected "Modified" fields. Input 3
             // picks linked, whose database text becomes the expected sms.txt.
             for (const char* name : {"first", "second"}) w.backup(name, from_sql(name), march_5);
             w.linked_backup("linked", from_sql("linked"), november_12);
             w.file("plain-file", "not a backup");
             // A folder whose name begins with a dot holds a database, yet it must not be listed.
             test::make_database(w.database(".hidden"), from_sql(".hidden"));
             w.dir("no-database/3d");
             // A folder stands where the database file would be, so the backup has no database to
             // open.
             w.dir(std::string("database-is-a-folder") + "/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28");
             w.backup("unreadable", from_sql("unreadable"));
             // Together with `.unprivileged`, the run cannot read this database or search the
             // no-search folder, so both backups drop out of the list.
             w.private_to_owner("unreadable/3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28");
             w.backup("no-search", from_sql("no-search"));
             w.private_to_owner("no-search");
           },
       .input = "3\n",
       .list = {{"first", ". Modified: 5.3.2016 Directory: first \n"},
                {"second", ". Modified: 5.3.2016 Directory: second \n"},
                {"linked", ". Modified: 12.11.2015 Directory: linked \n"}},
       .chosen = 3,
       .out = e2e::list_head + "{list}" + e2e::prompt,
       .err = success,
       .sms = from_sms("{chosen}"),
       .unprivileged = true},
      {.name = "WalDatabaseInAReadOnlyBackupAsAnotherUser",
       .setup =
           [](World& w) {
             w.backup("b1", "PRAGMA journal_mode=WAL;" + test::sample_database_sql());
             // As another user, the program can neither write the database nor create files beside
             // it in the read-only backup.
             w.read_only("b1");
           },
       .out = "Exporting backup: b1\n",
       .err = success,
       .sms = test::sample_sms,
       .unprivileged = true},
      {.name = "ReadOnlyWorkingFolder",
       .setup =
           [](World& w) {
             w.backup("b1", test::sample_database_sql());
             // The run is unprivileged, so the folder's permissions are really enforced for it.
             w.work_read_only();
           },
       .out = "Exporting backup: b1\n",
       .status = 1,
       .err = "Error: Unable to create output file: sms.txt\n",
       .previous_export = false,
       .unprivileged = true},
      {.name = "WriteFailingPartWayIsReported",
       .setup =
           [](World& w) {
             // 2000 messages of 300 bytes give far more output than the 65536-byte file size
             // limit, so a write fails partway through. The case runs only in the native build.
             w.backup("b1", test::large_database_sql());
           },
       .out = "Exporting backup: b1\n",
       .status = 1,
       .err = "Error: Unable to write output file: sms.txt\n",
       .partial_export = true,
       .native_only = true,
       .file_size_limit = 65536},
  };
}

std::vector<Case> choice_cases() {
  struct Answer {
    const char* name;
    std::optional<std::string> input;
    int chosen;  // 0: invalid
  };
  // The program reads a number from the start of the answer and ignores what follows it. So "2abc"
  // and "2.9" give 2, and "1,5" gives 1. Blanks and empty lines before it are skipped, and "3"
  // with no line break at the end still counts. The case count is 3: 4 is out of range, and so is
  // 2147483647, even though it fits an int.
  const Answer answers[] = {
      {"Two", "2\n", 2},
      {"TwoAbc", "2abc\n", 2},
      {"PlusTwo", "+2\n", 2},
      {"LeadingZeros", "00000000002\n", 2},
      {"TwoPointNine", "2.9\n", 2},
      {"OneCommaFive", "1,5\n", 1},
      {"BlanksAndEmptyLinesFirst", " \t\n\n  3\n", 3},
      {"TheCount", "3", 3},
      {"CountPlusOne", "4\n", 0},
      {"Hex", "0x1\n", 0},
      {"Zero", "0\n", 0},
      {"MinusZero", "-0\n", 0},
      {"MinusOne", "-1\n", 0},
      {"SignThenBlank", "+ 2\n", 0},
      {"TwoSigns", "--2\n", 0},
      {"Largest", "2147483647\n", 0},
      {"Overflow", "2147483648\n", 0},
      {"Underflow", "-2147483649\n", 0},
      {"FullWidthDigit", "\xEF\xBC\x92\n", 0},
      {"OnlyWhiteSpace", " \n\t\n", 0},
      {"EmptyInput", "", 0},
      {"ClosedInput", std::nullopt, 0},
  };
  std::vector<Case> cases;
  // The "Answer" prefix keeps these names apart from those of other cases.
  for (const Answer& a : answers) cases.push_back(e2e::choice(std::string("Answer") + a.name, a.input, a.chosen));
  return cases;
}

std::vector<Case> order_cases() {
  struct Order {
    const char* name;
    std::vector<std::pair<std::string, std::string>> read;  // (handle, text) in rowid order
    std::vector<std::string> written;  // "handle text", "" for the empty line between groups
  };
  // Handles are sorted by their bytes as unsigned values, and each handle's messages are a group
  // in read order, with an empty line between groups. For example, '+' < '1' < 'U' < 'a', and 0xC3
  // sorts after 'z'. The empty handle, blanks and "Unknown" all print as Unknown and share one
  // group.
  const Order orders[] = {
      {"ProperPrefixFirst", {{"ab", "1"}, {"a", "2"}, {"ab", "3"}}, {"a 2", "", "ab 1", "ab 3"}},
      {"BytesAreUnsigned", {{"\xC3\xA9", "1"}, {"z", "2"}}, {"z 2", "", "\xC3\xA9 1"}},
      {"NoCaseFolding", {{"a", "1"}, {"B", "2"}, {"A", "3"}}, {"A 3", "", "B 2", "", "a 1"}},
      {"DigitsAreBytes", {{"9", "1"}, {"10", "2"}, {"49", "3"}, {"+49", "4"}},
       {"+49 4", "", "10 2", "", "49 3", "", "9 1"}},
      {"EmptyAndUnknownAreOneGroupInReadOrder",
       {{"", "3"}, {"a", "4"}, {"Unknown", "5"}, {"   ", "9"}, {"Unknownx", "10"}, {"+1", "11"}},
       {"+1 11", "", "Unknown 3", "Unknown 5", "Unknown 9", "", "Unknownx 10", "", "a 4"}},
  };
  std::vector<Case> cases;
  for (const Order& o : orders) {
    std::string sms;
    for (const std::string& line : o.written) {
      // Each line is split at its first space into the handle and the text. Empty lines, where
      // find gives npos, are caught by the check before substr uses it.
      const std::size_t blank = line.find(' ');
      // Every generated message is received and has date 0, which prints as 01.01.2001 00:00.
      sms += line.empty() ? "\r\n" : line.substr(0, blank) + "\tR\t01.01.2001 00:00\t" + line.substr(blank + 1) + "\r\n";
    }
    // The copy is captured because `o` refers to a local array that is gone before the setup runs.
    const auto read = o.read;
    cases.push_back({.name = std::string("Order") + o.name,
                     .setup = [read](World& w) { w.backup("b", e2e::messages_sql(one_each(read))); },
                     .out = "Exporting backup: b\n",
                     .err = success,
                     .sms = sms});
  }
  // Over 16 interleaved records of equal handles, so that an unstable sort shows.
  std::vector<std::pair<std::string, std::string>> read;
  std::string sms_a, sms_b;
  for (int i = 1; i <= 40; ++i) {
    // Odd numbers go to "b" and even ones to "a", 20 each. The expected file is a's 2 to 40, an
    // empty line, and then b's 1 to 39.
    const std::string handle = i % 2 ? "b" : "a";
    read.emplace_back(handle, std::to_string(i));
    (i % 2 ? sms_b : sms_a) += handle + "\tR\t01.01.2001 00:00\t" + std::to_string(i) + "\r\n";
  }
  cases.push_back({.name = "OrderIsStableWithinAHandle",
                   .setup = [read](World& w) { w.backup("b", e2e::messages_sql(one_each(read))); },
                   .out = "Exporting backup: b\n",
                   .err = success,
                   .sms = sms_a + "\r\n" + sms_b});
  // Handles that share one std::hash value are ordered as any others.
  std::vector<std::string> colliding = test::colliding_handles(2000);
  std::vector<e2e::Row> rows;
  for (const std::string& handle : colliding) rows.push_back({{handle}, "x"});
  // std::string compares its characters as unsigned, the same order the program must use. The rows
  // keep the generated order as the read order.
  std::sort(colliding.begin(), colliding.end());
  std::string sms;
  // Each handle has one message and forms its own group, so an empty line goes before every group
  // but the first.
  for (const std::string& handle : colliding) sms += (sms.empty() ? "" : "\r\n") + handle + "\tR\t01.01.2001 00:00\tx\r\n";
  cases.push_back({.name = "OrderOfHandlesThatShareOneHash",
                   .setup = [rows](World& w) { w.backup("b", e2e::messages_sql(rows)); },
                   .out = "Exporting backup: b\n",
                   .err = success,
                   .sms = sms});
  return cases;
}

class Run : public ::testing::TestWithParam<Case> {};

// e2e::check builds the case's world, runs the program and compares every output, including the
// untouched backup tree.
TEST_P(Run, AsAUserWould) { e2e::check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Flow, Run, ::testing::ValuesIn(flow_cases()), e2e::case_name);
// When the target is Wine, these cases are skipped.
INSTANTIATE_TEST_SUITE_P(Posix, Run, ::testing::ValuesIn(posix_cases()), e2e::case_name);
INSTANTIATE_TEST_SUITE_P(Choice, Run, ::testing::ValuesIn(choice_cases()), e2e::case_name);
INSTANTIATE_TEST_SUITE_P(Order, Run, ::testing::ValuesIn(order_cases()), e2e::case_name);

}  // namespace
