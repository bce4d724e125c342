#include "text.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace Parlomar {
namespace {

TEST(Utf8, RoundTripsAnyBytes) {
  const std::string cases[] = {
      "plain",
      "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80",
      "\xFF\xFE\x80",             // bytes that start no sequence
      "\xC3",                     // a sequence cut short
      "\xC0\xAF",                 // an overlong slash
      "\xED\xB2\x80",             // an encoded surrogate
      "\xF4\x90\x80\x80",         // past U+10FFFF
      "a\xE2\x82" "b",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(test::escaped(bytes));
    EXPECT_EQ(test::escaped(to_utf8(from_utf8(bytes))), test::escaped(bytes));
  }
}

TEST(Utf8, DecodesValidTextToItsCharacters) {
  EXPECT_EQ(from_utf8("\xC3\xA9\xE2\x82\xAC"), L"\u00e9\u20ac");
  EXPECT_EQ(to_utf8(L"\u00e9\u20ac"), "\xC3\xA9\xE2\x82\xAC");
  // Invalid bytes become the lone code units U+DC80..U+DCFF.
  EXPECT_EQ(from_utf8("\xFF"), std::wstring(1, static_cast<wchar_t>(0xDCFF)));
}

}  // namespace
}  // namespace Parlomar
