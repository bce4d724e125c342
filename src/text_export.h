// Writes the ordered messages to sms.txt in the current working directory:
// one CR LF terminated record per message, an empty line between handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "message.h"

namespace Parlomar {

/// Creates or empties sms.txt and writes the records in the order given. A
/// file that cannot be created, and a write or close that fails, end the run
/// through show_error.
void write_export(const std::vector<const Message*>& ordered);

/// The date field of a record, its closing TAB included, for `date` seconds
/// since 2001-01-01 00:00:00 UTC: "DD.MM.YYYY hh:mm\t" in local time. A date
/// past the year 3000 is taken as nanoseconds; a date before 1970 or one the
/// runtime cannot convert gives the TAB alone. Writes at most `size` bytes
/// (terminator included) into `field` and returns the length.
std::size_t format_date_field(std::int64_t date, char* field, std::size_t size);

}  // namespace Parlomar
