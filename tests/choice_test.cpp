#include "choice.h"

#include <gtest/gtest.h>

#include "text.h"

namespace Parlomar {
namespace {

// What read_number gives for `input`, and how much of it it consumed.
struct Reading {
  std::optional<std::int32_t> number;
  std::size_t consumed;
};

Reading read(const std::wstring& input) {
  std::size_t pos = 0;
  const auto number = read_number([&]() -> long { return pos < input.size() ? input[pos++] : (++pos, -1); });
  return {number, pos};
}

TEST(ReadNumber, FollowsTheClassicFormattedRead) {
  const std::optional<std::int32_t> none;
  const struct {
    const wchar_t* input;
    std::optional<std::int32_t> number;
  } cases[] = {
      {L"2", 2},
      {L"2abc", 2},
      {L"+2", 2},
      {L"007", 7},
      {L"2.9", 2},
      {L"1,5", 1},
      {L"0x1", 0},
      {L"-1", -1},
      {L"0", 0},
      {L"-0", 0},
      {L"  \t2", 2},
      {L"\n\n \r\n 3\n", 3},
      {L" \t\n ", none},
      {L"", none},
      {L"+ 2", none},
      {L"--2", none},
      {L"-+2", none},
      {L"abc", none},
      {L"2147483647", 2147483647},
      {L"2147483648", 2147483647},
      {L"99999999999999999999999999", 2147483647},
      {L"-2147483648", -2147483647 - 1},
      {L"-2147483649", -2147483647 - 1},
      {L"-99999999999999999999999999", -2147483647 - 1},
      {L"00000000002", 2},
      {L"\uFF12", none},
      {L"2\uFF12", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(to_utf8(c.input));
    EXPECT_EQ(read(c.input).number, c.number);
  }
}

TEST(ReadNumber, StopsAtTheFirstCharacterAfterTheNumber) {
  // The character that ends the number is taken, nothing after it.
  EXPECT_EQ(read(L" 12x456").consumed, 4u);
  EXPECT_EQ(read(L"12").consumed, 3u);  // the end of input ended it
}

}  // namespace
}  // namespace Parlomar
