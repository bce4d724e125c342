// Fixtures that the tests of both builds make alike: message databases built
// from SQL, and files written and read whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace test {

/// The tables of a message database, as far as the exporter reads them.
extern const char* const message_schema;

/// A small whole message database: a handle written with blanks, a text
/// holding a line break, a handle of blanks alone and a null text; and the
/// sms.txt it gives in UTC.
std::string sample_database_sql();
extern const char* const sample_sms;

/// Creates the database at `path` (and its parent folders) and runs `sql`.
void make_database(const std::string& path, const std::string& sql);

/// Creates `path` with its parent folders, holding `contents`; throws when
/// the file cannot be written.
void write_file(const std::filesystem::path& path, const std::string& contents);
std::optional<std::string> read_file(const std::filesystem::path& path);
void make_dirs(const std::string& path);

/// The sms.txt that lies in the working folder before a run, where a failure
/// must leave it as it was.
inline const std::string earlier_export = "an earlier export\r\n";

/// SQL adding `count` messages of `text_size` bytes each, rowids from
/// `first`, all in chat 1 (which the caller gives a handle).
std::string many_messages(int first, int count, int text_size);

/// A whole message database: `count` messages of `text_size` bytes each, all
/// in one chat with the handle "h"; by default 2000 of 300 bytes, so that it
/// spans many pages.
std::string large_database_sql(int count = 2000, int text_size = 300);

}  // namespace test
