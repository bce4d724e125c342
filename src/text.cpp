/*
 * Converts between wide text and UTF-8 so that byte strings survive the round trip. decode_utf8
 * reads one sequence and escapes a bad lead byte. from_utf8 loops over it, splitting code points
 * past U+FFFF into surrogate pairs where wchar_t has 16 bits. to_utf8 joins such pairs and writes
 * escaped bytes back raw.
 */
#include "text.h"

namespace Parlomar {

namespace {

constexpr bool wide_is_utf16 = sizeof(wchar_t) == 2;

// Only bytes 0x80..0xFF reach here, so results lie in U+DC80..U+DCFF; 0xFF gives U+DCFF.
char32_t escape_byte(unsigned char byte) { return 0xDC00 + byte; }

bool is_escaped_byte(char32_t cp) { return cp >= 0xDC80 && cp <= 0xDCFF; }

// Appends the UTF-8 of code point `cp`, which must be a scalar value.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string to_utf8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = static_cast<char32_t>(text[i]);
    // Keeps only 16 bits, so a negative unit cannot carry high bits into the range checks.
    if (wide_is_utf16) cp &= 0xFFFF;
    if (wide_is_utf16 && cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size()) {
      char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // Tested before the surrogate range, so escaped bytes come back raw rather than as U+FFFD.
    if (is_escaped_byte(cp)) {
      out += static_cast<char>(cp - 0xDC00);
    } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, cp);
    }
  }
  return out;
}

char32_t decode_utf8(const std::string& bytes, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // Leads 0xC0 and 0xC1 are left out, as they could only start overlong forms; 0x80..0xBF and
    // 0xF5..0xFF keep length 0.
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  }
  if (length == 0 || pos + length > bytes.size()) {
    ++pos;
    return escape_byte(lead);
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(pos + k);
    if ((next & 0xC0) != 0x80) {
      // Only the lead is consumed, so the breaking byte can start a valid sequence on the next
      // call.
      ++pos;
      return escape_byte(lead);
    }
    // E2 82 AC: cp is 2, then 0x82, then 0x20AC, which passes min 0x800.
    cp = (cp << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++pos;
    return escape_byte(lead);
  }
  pos += length;
  return cp;
}

std::wstring from_utf8(const std::string& bytes) {
  std::wstring out;
  // A sequence of n bytes gives at most n wide units, so this is enough.
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const char32_t cp = decode_utf8(bytes, pos);
    if (wide_is_utf16 && cp >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(cp);
    }
  }
  return out;
}

}  // namespace Parlomar
