// Reads the chosen backup's message database: one record per message and
// handle of each chat it belongs to, in row order. The database is opened
// read-only and left exactly as it was found.
#pragma once

#include <string>

#include "message.h"

namespace Parlomar {

/// Reads the database at backup_root + directory + sms_file into `messages`
/// (empty on entry). Returns only after the statement and the connection are
/// released; a database that cannot be opened, a query that cannot be
/// prepared and a failed read end the run through show_error.
void read_messages(const std::wstring& backup_root, const std::wstring& directory, const std::wstring& sms_file,
                   Message_list& messages);

/// The read-only, immutable SQLite URI of a database file: every byte of its
/// UTF-8 path but letters, digits and "/-._~" percent-escaped, so that no
/// character of a name can change how the file is opened.
std::string database_uri(const std::wstring& path);

}  // namespace Parlomar
