// read_number against a plain reference of its rules, over any input: the
// input's UTF-8 (invalid bytes as their escapes, as the console gives them)
// is what the console hands over, one character per call.
//
// Rules: the six white-space characters of the "C" locale are skipped; one
// sign may follow; then ASCII digits up to the first other character; no
// digit means no number; a value beyond the 32-bit range gives the nearest
// bound. Reading stops at the first character after the number (or the
// first one that cannot start it), and nothing is asked for after the end of
// input: a second read there would wait for a second end on a console.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "check.h"
#include "choice.h"
#include "text.h"

namespace {

using fuzz::require;

struct Expected {
  std::optional<std::int32_t> number;
  std::size_t reads;  // calls of `next`, the one that gives the end included
};

bool c_space(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
bool digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

Expected reference(const std::wstring& in) {
  std::size_t i = 0;
  while (i < in.size() && c_space(in[i])) ++i;
  bool negative = false;
  if (i < in.size() && (in[i] == L'+' || in[i] == L'-')) negative = in[i++] == L'-';
  std::string digits;
  for (; i < in.size() && digit(in[i]); ++i) digits += static_cast<char>(in[i]);
  // The character that stopped the reading (or the end) was read too.
  const std::size_t reads = i + 1;
  if (digits.empty()) return {std::nullopt, reads};
  digits.erase(0, digits.find_first_not_of('0'));
  const std::string bound = negative ? "2147483648" : "2147483647";
  if (digits.size() > bound.size() || (digits.size() == bound.size() && digits > bound))
    return {negative ? INT32_MIN : INT32_MAX, reads};
  const long long magnitude = digits.empty() ? 0 : std::stoll(digits);
  return {static_cast<std::int32_t>(negative ? -magnitude : magnitude), reads};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::wstring input = Parlomar::from_utf8(std::string(reinterpret_cast<const char*>(data), size));
  std::size_t reads = 0;
  bool ended = false;
  const auto next = [&]() -> long {
    require(!ended, "read again after the end of input");
    ++reads;
    if (reads <= input.size()) return static_cast<long>(input[reads - 1]);
    ended = true;
    return -1;
  };
  const std::optional<std::int32_t> number = Parlomar::read_number(next);
  const Expected expected = reference(input);
  require(number == expected.number, "number differs from the reference");
  require(reads == expected.reads, "read a different number of characters than the reference");
  return 0;
}
