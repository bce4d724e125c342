// clean_text and clean_handle against plain references of their rules, on
// any bytes.
//
// clean_text: every occurrence of EF BF BC in the bytes as read goes, and
// nothing else; a marker that only forms where a removal joins its
// neighbours stays. clean_handle: every 0x20 goes, and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "check.h"
#include "message.h"

namespace {

using fuzz::require;

using Parlomar::Bytes;

// Marks where the markers stand in the input, then keeps what is unmarked.
Bytes reference_clean_text(const Bytes& in) {
  std::vector<bool> removed(in.size(), false);
  for (std::size_t i = 0; i + 3 <= in.size(); ++i) {
    const bool marker = in[i] == 0xEF && in[i + 1] == 0xBF && in[i + 2] == 0xBC;
    // Occurrences cannot overlap: no proper end of the marker begins it.
    if (marker) removed[i] = removed[i + 1] = removed[i + 2] = true;
  }
  Bytes out;
  for (std::size_t i = 0; i < in.size(); ++i)
    if (!removed[i]) out.push_back(in[i]);
  return out;
}

Bytes reference_clean_handle(const Bytes& in) {
  Bytes out;
  for (const unsigned char byte : in)
    if (byte != 0x20) out.push_back(byte);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes input = size ? Bytes(data, size) : Bytes();

  const Bytes text = Parlomar::clean_text(input);
  require(text == reference_clean_text(input), "clean_text differs from the reference");

  Bytes handle = input;
  Parlomar::clean_handle(handle);
  require(handle == reference_clean_handle(input), "clean_handle differs from the reference");
  return 0;
}
