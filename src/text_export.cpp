#include "text_export.h"

#include <cstdio>
#include <ctime>

#include "platform.h"

namespace Parlomar {

namespace {

const char export_name[] = "sms.txt";
const std::int64_t date_epoch_offset = 978307200;
// 3000-12-31 23:59:59 UTC, the end of what the Windows runtime converts.
const std::int64_t latest_time = 32535215999;
const std::int64_t nanoseconds_per_second = 1000000000;

// fwrite that remembers the first failure; later writes are skipped.
class Export_file {
 public:
  explicit Export_file(std::FILE* file) : file_(file) {}

  void write(const void* bytes, std::size_t count) {
    if (ok_ && std::fwrite(bytes, 1, count, file_) != count) ok_ = false;
  }
  void write(const Bytes& bytes) { write(bytes.data(), bytes.size()); }

  bool close() { return std::fclose(file_) == 0 && ok_; }

 private:
  std::FILE* file_;
  bool ok_ = true;
};

[[noreturn]] void report(const char* what) {
  std::wstring text;
  for (const char* c = what; *c; ++c) text += static_cast<wchar_t>(*c);
  for (const char* c = export_name; *c; ++c) text += static_cast<wchar_t>(*c);
  show_error(text);
}

}  // namespace

std::size_t format_date_field(std::int64_t date, char* field, std::size_t size) {
  std::int64_t t;
  if (date < -date_epoch_offset) {
    t = -1;
  } else if (date > latest_time - date_epoch_offset) {
    // Newer databases count nanoseconds; the quotient always falls in range.
    t = date / nanoseconds_per_second + date_epoch_offset;
  } else {
    t = date + date_epoch_offset;
  }
  std::tm local{};
  int length = -1;
  if (t >= 0 && local_time(t, local)) {
    length = std::snprintf(field, size, "%02d.%02d.%d %02d:%02d\t", local.tm_mday, local.tm_mon + 1,
                           local.tm_year + 1900, local.tm_hour, local.tm_min);
  }
  if (length < 0 || static_cast<std::size_t>(length) >= size) length = std::snprintf(field, size, "\t");
  return static_cast<std::size_t>(length);
}

void write_export(const std::vector<Message>& messages) {
  std::FILE* file = std::fopen(export_name, "wb");
  if (!file) report("Unable to create output file: ");
  Export_file out(file);
  const Bytes* last_handle = nullptr;
  for (const Message& message : messages) {
    const Bytes& handle = effective_handle(message);
    if (last_handle && handle != *last_handle) out.write("\r\n", 2);
    last_handle = &handle;
    out.write(handle);
    out.write(message.is_from_me != 0 ? "\tS\t" : "\tR\t", 3);
    char field[32];
    out.write(field, format_date_field(message.date, field, sizeof field));
    out.write(message.text);
    out.write("\r\n", 2);
  }
  if (!out.close()) report("Unable to write output file: ");
}

}  // namespace Parlomar
