// End-to-end runs against faults and extremes: input that never holds a
// number, backup names that mean something in a URI, a crowded backup root,
// very large texts and many handles, damaged or odd database files, and
// files and folders that may not be read, searched or written.
//
// Each case checks the exit status, the exact output and boxes, sms.txt (an
// earlier one must survive every failure before the export starts) and,
// through the harness, that the backup tree is exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e.h"
#include "test_util.h"

namespace {

using e2e::Case;
using e2e::World;

using e2e::choice;
using e2e::from_sms;
using e2e::from_sql;
using e2e::list_head;
using e2e::march_5;
using e2e::messages_sql;
using e2e::prompt;
using e2e::Row;
using e2e::success;

const std::string db_path = "3d/3d0d7e5fb2ce288813306e4d4636395e047a3d28";

// Just past a pipe's 64 KiB and the runtime's 4 KiB buffer of standard input.
const std::size_t past_input_buffers = (68u << 10) + 1;
// Just past the export's 1 MiB block and the runtime's buffer of the file.
const std::size_t past_export_buffers = (1u << 20) + (8u << 10);

// Standard input: a number is waited for through white space and digits
// that fill every buffer on the way, and the end of input alone ends the wait.
std::vector<Case> input_cases() {
  const std::string blanks = " \t\r\n\v\f";
  std::string white;
  for (std::size_t i = 0; white.size() < past_input_buffers; ++i) white += blanks[i * 7 % blanks.size()];
  return {
      choice("WhiteSpacePastEveryBufferThenEndOfInput", white, 0),
      choice("WhiteSpacePastEveryBufferThenANumber", white + "2\n", 2),
      choice("LeadingZerosPastEveryBuffer", std::string(past_input_buffers, '0') + "3\n", 3),
      choice("DigitsPastEveryBufferSaturate", std::string(past_input_buffers, '9') + "\n", 0),
      choice("MinusDigitsPastEveryBufferSaturate", "-" + std::string(past_input_buffers, '9') + "\n", 0),
      {.name = "OneBackupNeedsNoInputEvenClosed",
       .setup = [](World& w) { w.backup("only", from_sql("only")); },
       .input = std::nullopt,
       .out = "Exporting backup: only\n",
       .err = success,
       .sms = from_sms("only")},
  };
}

// Backup names holding characters with a meaning in a URI, blanks and
// letters beyond ASCII are found, named and opened as the same file. Each
// decoy is a database at the path that a name would reach if one of its
// characters changed how the database is opened; reading a decoy shows.
std::vector<Case> name_cases() {
  struct Name {
    const char* label;
    std::string name;
    std::vector<std::string> decoys;  // relative to the backup root
    bool native_only;                 // no such name on Windows
    // What the Windows build prints of the name: msvcrt writes U+0080..U+00FF
    // as one byte each and fails the console at the first letter beyond.
    std::optional<std::string> windows_out = std::nullopt;
  };
  const Name names[] = {
      {"QuestionMarkStartsNoQuery", "what?mode=rwc&immutable=0", {"what"}, true},
      {"HashStartsNoFragment", "hash#tag", {"hash"}, false},
      {"PercentEscapesAreNotDecoded", "%2Eodd%20name", {".odd name/" + db_path}, false},
      {"Blanks", " with  blanks ", {}, false},
      {"LettersBeyondAscii", "\xC3\x9Cn\xC3\xAF\x63\xC3\xB6\x64\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", {}, false,
       "Exporting backup: \xDCn\xEF\x63\xF6\x64\xE9 "},
      {"BytesThatAreNotUtf8", "raw\xFF\xFE\xC3(", {}, true},
      {"AllTogether", "a b?c#d%41\xC3\xBC", {"a b"}, true},
  };
  std::vector<Case> cases;
  for (const Name& n : names) {
    const std::string name = n.name;
    const std::vector<std::string> decoys = n.decoys;
    cases.push_back({.name = std::string("Name") + n.label,
                     .setup =
                         [name, decoys](World& w) {
                           w.backup(name, from_sql(name));
                           for (const std::string& decoy : decoys) w.database_at(decoy, from_sql("a decoy"));
                         },
                     .out = "Exporting backup: " + name + "\n",
                     .out_windows = n.windows_out,
                     .err = success,
                     .sms = from_sms(name),
                     .native_only = n.native_only});
  }
  // Two backups whose names differ only in an escape: each number opens its own.
  for (int chosen : {1, 2}) {
    cases.push_back({.name = "NameAndItsDecodedTwinChoice" + std::to_string(chosen),
                     .setup =
                         [](World& w) {
                           for (const char* name : {"100%41", "100A"}) w.backup(name, from_sql(name), march_5);
                         },
                     .input = std::to_string(chosen) + "\n",
                     .list = {{"100%41", ". Modified: 5.3.2016 Directory: 100%41 \n"},
                              {"100A", ". Modified: 5.3.2016 Directory: 100A \n"}},
                     .chosen = chosen,
                     .out = list_head + "{list}" + prompt,
                     .err = success,
                     .sms = from_sms("{chosen}")});
  }
  return cases;
}

// A backup root of 10,000 entries, three of them backups: every other kind
// of entry is passed over, without slowing the discovery down.
std::vector<Case> crowd_cases() {
  const auto crowd = [](World& w) {
    w.dir("");
    for (int i = 0; i < 9997; ++i) {
      const std::string n = std::to_string(i);
      switch (i % 6) {
        case 0: w.file("file-" + n, "not a backup"); break;
        case 1: w.dir("empty-" + n); break;
        case 2: w.dir("no-database-" + n + "/3d"); break;
        case 3: w.dir("database-is-a-folder-" + n + "/" + db_path); break;
        case 4: w.file("database-elsewhere-" + n + "/3e/3d0d7e5fb2ce288813306e4d4636395e047a3d28", ""); break;
        default:
          if (i % 1000 == 5) w.database_at(".hidden-" + n + "/" + db_path, from_sql("a hidden folder"));
          else w.dir(".hidden-" + n);
      }
    }
    for (const char* name : {"backup-1", "backup-2", "backup-3"}) w.backup(name, from_sql(name), march_5);
  };
  return {{.name = "TenThousandEntriesThreeBackups",
           .setup = crowd,
           .input = "2\n",
           .list = {{"backup-1", ". Modified: 5.3.2016 Directory: backup-1 \n"},
                    {"backup-2", ". Modified: 5.3.2016 Directory: backup-2 \n"},
                    {"backup-3", ". Modified: 5.3.2016 Directory: backup-3 \n"}},
           .chosen = 2,
           .out = list_head + "{list}" + prompt,
           .err = success,
           .sms = from_sms("{chosen}"),
           .time_limit = 5}};
}

// Sizes past the usual: a text larger than every buffer of the export is
// written byte for byte, and a message in a chat of 50 handles is written
// once for each.
std::vector<Case> size_cases() {
  std::string text, cleaned;
  const std::string pieces[] = {"line one\r\n", "\ttabbed ", "\xEF\xBF\xBC", "\xC3\xBCn\xC3\xAF ", "\xE6\x97\xA5",
                                "\n", "\xEF\xBF\xBD", "plain words ", "\xEF\xBF"};
  for (std::size_t i = 0; text.size() < past_export_buffers; ++i) {
    const std::string& piece = pieces[i * 5 % std::size(pieces)];
    text += piece;
    if (piece != "\xEF\xBF\xBC") cleaned += piece;
  }
  text += "end";
  cleaned += "end";

  std::vector<std::string> handles;  // ids as stored
  for (int i = 0; i < 50; ++i) {
    const int n = i * 37 % 50;  // neither in stored nor in sorted order
    handles.push_back(n == 0 ? "   " : "+49 170 " + std::to_string(1000 + n));
  }
  // The group chat's message, then one more for one of its handles alone.
  const std::vector<Row> rows = {{handles, "to all fifty", 60, 1}, {{handles[7]}, "to one", 120, 0}};
  std::vector<std::pair<std::string, std::string>> records;  // (handle as written, rest)
  for (const std::string& h : handles) {
    std::string written = h;
    written.erase(std::remove(written.begin(), written.end(), ' '), written.end());
    records.emplace_back(written.empty() ? "Unknown" : written, "\tS\t01.01.2001 00:01\tto all fifty\r\n");
  }
  const std::string one = records[7].first;
  records.emplace_back(one, "\tR\t01.01.2001 00:02\tto one\r\n");
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string fifty;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0 && records[i].first != records[i - 1].first) fifty += "\r\n";
    fifty += records[i].first + records[i].second;
  }

  return {
      {.name = "TextPastTheExportBuffers",
       .setup = [text](World& w) { w.backup("b", messages_sql({{{"h"}, text, 0, 1}})); },
       .out = "Exporting backup: b\n",
       .err = success,
       .sms = "h\tS\t01.01.2001 00:00\t" + cleaned + "\r\n"},
      {.name = "MessageReadForFiftyHandles",
       .setup = [rows](World& w) { w.backup("b", messages_sql(rows)); },
       .out = "Exporting backup: b\n",
       .err = success,
       .sms = fifty},
  };
}

// Damaged and odd database files, unreadable and unsearchable roots, and an
// export that cannot be written: each reported, none as a success, and an
// earlier sms.txt kept whenever the failure comes before the export.
std::vector<Case> fault_cases() {
  const std::string small_sql = messages_sql({{{"+1 555 0100"}, "hi", 0, 1}, {{"b"}, "yes", 60, 0}});
  const std::string small_sms =
      "+15550100\tS\t01.01.2001 00:00\thi\r\n"
      "\r\n"
      "b\tR\t01.01.2001 00:01\tyes\r\n";
  const long small_size = static_cast<long>(small_sms.size());
  const auto small = [small_sql](World& w) { w.backup("b1", small_sql); };
  const std::string large_sql = test::large_database_sql();
  return {
      {.name = "DatabaseCutOffPartWay",
       .setup =
           [large_sql](World& w) {
             w.backup("b1", large_sql);
             std::filesystem::resize_file(w.database("b1"), std::filesystem::file_size(w.database("b1")) / 2);
           },
       .out = "Exporting backup: b1\n",
       .status = 1,
       .err = "Error: SQL statement preparation failed. \nSQLite error code: 11\n"},
      // A time that file systems store, past what nanoseconds in 64 bits hold.
      {.name = "DatabasesLastWrittenIn2300",
       .setup =
           [](World& w) {
             for (const char* name : {"first", "second"}) w.backup(name, from_sql(name), 10413835200);  // noon UTC
           },
       .input = "2\n",
       .list = {{"first", ". Modified: 1.1.2300 Directory: first \n"},
                {"second", ". Modified: 1.1.2300 Directory: second \n"}},
       .chosen = 2,
       .out = list_head + "{list}" + prompt,
       .err = success,
       .sms = from_sms("{chosen}")},
      {.name = "EmptyDatabaseFile",
       .setup = [](World& w) { w.backup_file("b1", ""); },
       .out = "Exporting backup: b1\n",
       .status = 1,
       .err = "Error: SQL statement preparation failed. \nSQLite error code: 1\n"},
      {.name = "NamedPipeInTheDatabasesPlaceIsNoBackup",
       .setup = [](World& w) { w.fifo("pipe/" + db_path); },
       .status = 1,
       .err = "Error: No iPhone backups found.\n",
       .native_only = true,
       .time_limit = 10},
      {.name = "RootThatMayNotBeRead",
       .setup =
           [small](World& w) {
             small(w);
             w.mode("", 0111);
           },
       .status = 1,
       .err = "Error: Unable to list contents of directory:\n{root}\n",
       .unprivileged = true},
      {.name = "RootThatMayNotBeSearched",
       .setup =
           [small](World& w) {
             small(w);
             w.mode("", 0444);
           },
       .status = 1,
       .err = "Error: No iPhone backups found.\n",
       .unprivileged = true},
      {.name = "EarlierExportThatMayNotBeWritten",
       .setup = small,
       .out = "Exporting backup: b1\n",
       .status = 1,
       .err = "Error: Unable to create output file: sms.txt\n",
       .unprivileged = true,
       .previous_export_read_only = true},
      // A small export is held back until the file is closed: the one
      // byte too many fails only there.
      {.name = "SizeLimitOneByteShortFailsOnlyAtClose",
       .setup = small,
       .out = "Exporting backup: b1\n",
       .status = 1,
       .err = "Error: Unable to write output file: sms.txt\n",
       .partial_export = true,
       .native_only = true,
       .file_size_limit = small_size - 1},
      {.name = "SizeLimitExactlyTheExport",
       .setup = small,
       .out = "Exporting backup: b1\n",
       .err = success,
       .sms = small_sms,
       .native_only = true,
       .file_size_limit = small_size},
  };
}

// Standard streams whose reader has gone, and an export that cannot be
// finished: the run goes on as if the console had taken every line, and a
// write that fails is reported, never followed by the success notice.
std::vector<Case> output_cases() {
  const auto small = [](World& w) { w.backup("b1", from_sql("b1")); };
  Case choice_without_reader = choice("StandardOutputWithoutAReaderDuringAChoice", "2\n", 2);
  choice_without_reader.out = "";
  choice_without_reader.stdout_reader_gone = true;
  std::vector<Case> cases = {
      {.name = "StandardOutputWithoutAReader",
       .setup = small,
       .err = success,
       .sms = from_sms("b1"),
       .stdout_reader_gone = true},
      choice_without_reader,
      {.name = "StandardErrorWithoutAReaderAfterAnExport",
       .setup = small,
       .out = "Exporting backup: b1\n",
       .sms = from_sms("b1"),
       .native_only = true,
       .stderr_reader_gone = true},
      {.name = "StandardErrorWithoutAReaderOnAnError",
       .setup = [](World& w) { w.dir(""); },
       .status = 1,
       .native_only = true,
       .stderr_reader_gone = true},
  };
  // An export smaller than every buffer fails only at the last flush.
  const std::pair<const char*, std::string> full_device_exports[] = {
      {"SmallExportIntoAFullDevice", from_sql("b1")},
      {"ExportPastEveryBufferIntoAFullDevice", messages_sql({{{"h"}, std::string(past_export_buffers, 'x')}})},
  };
  for (const auto& [name, sql] : full_device_exports) {
    cases.push_back({.name = name,
                     .setup = [sql = sql](World& w) { w.backup("b1", sql); },
                     .out = "Exporting backup: b1\n",
                     .status = 1,
                     .err = "Error: Unable to write output file: sms.txt\n",
                     .previous_export = false,
                     .export_to_full_device = true});
  }
  return cases;
}

class Fault : public ::testing::TestWithParam<Case> {};

TEST_P(Fault, IsHandledAndLosesNothing) { e2e::check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Input, Fault, ::testing::ValuesIn(input_cases()), e2e::case_name);
INSTANTIATE_TEST_SUITE_P(Names, Fault, ::testing::ValuesIn(name_cases()), e2e::case_name);
INSTANTIATE_TEST_SUITE_P(Crowd, Fault, ::testing::ValuesIn(crowd_cases()), e2e::case_name);
INSTANTIATE_TEST_SUITE_P(Sizes, Fault, ::testing::ValuesIn(size_cases()), e2e::case_name);
INSTANTIATE_TEST_SUITE_P(Faults, Fault, ::testing::ValuesIn(fault_cases()), e2e::case_name);
INSTANTIATE_TEST_SUITE_P(Output, Fault, ::testing::ValuesIn(output_cases()), e2e::case_name);

// A process commits to the database while the program reads it: the run
// ends in the change reported, or in the export of the database as it was
// before the commit, or as it was after; never in a mix of the two.
TEST(Race, AWriteDuringTheReadIsReportedOrMissedWhole) {
  World w;
  // Large enough to be read for a second or more.
  w.backup("b", test::large_database_sql(400000, 40));
  const std::string sms_path = w.work() + "/sms.txt";
  const Case c{.name = "race"};
  const auto export_now = [&] {
    const test::Run_result result = w.run(c);
    EXPECT_EQ(result.status, 0) << result.err;
    return test::read_file(sms_path).value_or("<no sms.txt>");
  };
  const std::string before = export_now();

  test::write_file(sms_path, e2e::earlier_export);
  // The whole change is held in memory until the commit, which writes it at once.
  std::thread writer([&] {
    test::make_database(w.database("b"), "PRAGMA cache_size = -1000000; BEGIN;"
                                          "UPDATE message SET text = 'changed ' || ROWID; COMMIT;");
  });
  const test::Run_result raced = w.run(c);
  writer.join();
  const std::string sms = test::read_file(sms_path).value_or("<no sms.txt>");
  const std::string after = export_now();
  ASSERT_NE(before, after);

  if (raced.status == 1) {
    EXPECT_EQ(raced.err, "Error: Reading SMS database failed.\nSQLite error code: 5\n");
    EXPECT_EQ(sms, e2e::earlier_export) << "a reported failure changed the earlier export";
  } else {
    EXPECT_EQ(raced.status, 0) << raced.err;
    EXPECT_TRUE(sms == before || sms == after) << "the export mixes the database before and after the write";
  }
  std::printf("the write was %s\n", raced.status == 1 ? "reported"
                                    : sms == before ? "after the read"
                                    : sms == after  ? "before the read"
                                                    : "mixed into the read");
}

}  // namespace
