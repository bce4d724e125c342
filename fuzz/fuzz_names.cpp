// Names on their way to the database: any bytes of a file name survive the
// trip into wide text and back exactly, and the database URI made of the
// wide path names exactly those bytes and no host, so that no character of
// a name can change which file is opened or how.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "check.h"
#include "reader.h"
#include "text.h"

namespace {

using fuzz::require;

const char uri_head[] = "file:";
const char uri_tail[] = "?mode=ro&immutable=1";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not what the URI writes
}

bool plain(unsigned char c) {
  return std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/-._~", c) && c != 0;
}

// The path that SQLite reads from the URI's path part: only unreserved
// characters stand for themselves; everything else is a %XX escape.
std::string decoded_path(const std::string& uri) {
  const std::size_t head = sizeof uri_head - 1, tail = sizeof uri_tail - 1;
  require(uri.size() >= head + tail, "URI too short");
  require(uri.compare(0, head, uri_head) == 0, "URI does not start with file:");
  require(uri.compare(uri.size() - tail, tail, uri_tail) == 0, "URI does not end with its fixed query");
  std::string path = uri.substr(head, uri.size() - head - tail);
  // After "//" an authority runs up to the next "/"; any but an empty one names a host.
  if (path.compare(0, 2, "//") == 0) {
    require(path.compare(2, 1, "/") == 0, "the URI names a host");
    path.erase(0, 2);
  }
  std::string bytes;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    if (c != '%') {
      require(plain(c), "a character that could change the URI stands unescaped");
      bytes += path[i];
      continue;
    }
    require(i + 2 < path.size(), "escape cut short");
    const int high = hex_value(path[i + 1]), low = hex_value(path[i + 2]);
    require(high >= 0 && low >= 0, "escape is not two upper-case hex digits");
    const auto byte = static_cast<unsigned char>(high * 16 + low);
    require(!plain(byte), "an unreserved byte was escaped");
    bytes += static_cast<char>(byte);
    i += 2;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  const std::wstring wide = Parlomar::from_utf8(name);
  require(Parlomar::to_utf8(wide) == name, "bytes -> wide -> bytes is not exact");
  require(decoded_path(Parlomar::database_uri(wide)) == name, "the URI names another file");
  return 0;
}
