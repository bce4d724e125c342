// Conversions between the program's wide text and the UTF-8 that SQLite and
// POSIX file names and streams speak. Both directions are exact for any
// byte sequence: a byte that is no part of a valid UTF-8 sequence becomes
// the lone code unit U+DC80 + (byte - 0x80), which converts back to the byte.
#pragma once

#include <string>

namespace Parlomar {

/// UTF-8 bytes of wide text: UTF-16 where wchar_t has 16 bits, code points
/// where it has 32. U+DC80..U+DCFF standing alone give back their raw byte;
/// any other lone surrogate gives U+FFFD.
std::string to_utf8(const std::wstring& text);

/// Wide text of UTF-8 bytes (see above for invalid bytes).
std::wstring from_utf8(const std::string& bytes);

/// Decodes one character of `bytes` at `pos` and advances `pos`: a valid
/// sequence gives its code point; an invalid byte gives U+DC80 + (byte - 0x80)
/// and advances by one.
char32_t decode_utf8(const std::string& bytes, std::size_t& pos);

}  // namespace Parlomar
