#include "text_export.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform.h"
#include "text.h"

namespace Parlomar {

namespace {

const char export_name[] = "sms.txt";
const std::int64_t date_epoch_offset = 978307200;
// 3000-12-31 23:59:59 UTC, the end of what the Windows runtime converts.
const std::int64_t latest_time = 32535215999;
const std::int64_t nanoseconds_per_second = 1000000000;

// The export file, written in large blocks: one fwrite per piece of every
// record costs more than the record itself. The first failure is kept and
// ends the writing.
class Export_file {
 public:
  explicit Export_file(std::FILE* file) : file_(file) { buffer_.reserve(block_size); }

  void write(const void* bytes, std::size_t count) {
    buffer_.append(static_cast<const char*>(bytes), count);
    if (buffer_.size() >= block_size) flush();
  }
  void write(const Bytes& bytes) { write(bytes.data(), bytes.size()); }

  bool close() {
    flush();
    // Some runtimes' fclose reports no failure of its own last flush.
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    return std::fclose(file_) == 0 && flushed && ok_;
  }

 private:
  static constexpr std::size_t block_size = 1 << 20;

  void flush() {
    if (ok_ && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) ok_ = false;
    buffer_.clear();
  }

  std::FILE* file_;
  std::string buffer_;
  bool ok_ = true;
};

// %d of `value` into `out`; gives the end.
char* decimal(char* out, int value) {
  char digits[12];
  int count = 0;
  long long rest = value;
  if (rest < 0) {
    *out++ = '-';
    rest = -rest;
  }
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest > 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// %02d of `value` into `out`; gives the end.
char* two_digits(char* out, int value) {
  if (value >= 0 && value < 10) *out++ = '0';
  return decimal(out, value);
}

[[noreturn]] void report_export_failure(const char* what) { show_error(from_utf8(std::string(what) + export_name)); }

}  // namespace

std::size_t format_date_field(std::int64_t date, char* field, std::size_t size) {
  if (size == 0) return 0;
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
  const bool converted = t >= 0 && local_time(t, local);
  // "%02d.%02d.%d %02d:%02d\t" by hand: printf costs more than the rest of
  // the record. The longest field, with an 11-character year, is 24 bytes.
  char text[32];
  char* out = text;
  if (converted) {
    out = two_digits(out, local.tm_mday);
    *out++ = '.';
    out = two_digits(out, local.tm_mon + 1);
    *out++ = '.';
    out = decimal(out, local.tm_year + 1900);
    *out++ = ' ';
    out = two_digits(out, local.tm_hour);
    *out++ = ':';
    out = two_digits(out, local.tm_min);
  }
  *out++ = '\t';
  const std::size_t length = std::min(static_cast<std::size_t>(out - text), size - 1);
  std::memcpy(field, text, length);
  field[length] = '\0';
  return length;
}

void write_export(const std::vector<const Message*>& ordered) {
  std::FILE* file = std::fopen(export_name, "wb");
  if (!file) report_export_failure("Unable to create output file: ");
  Export_file out(file);
  const Bytes* last_handle = nullptr;
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    // The records lie scattered in memory in this order: fetch ahead.
    if (i + 16 < ordered.size()) __builtin_prefetch(ordered[i + 16]);
    if (i + 8 < ordered.size()) __builtin_prefetch(ordered[i + 8]->text.data());
    const Message& message = *ordered[i];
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
  if (!out.close()) report_export_failure("Unable to write output file: ");
}

}  // namespace Parlomar
