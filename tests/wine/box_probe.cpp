// A windowed program for runner-test: echoes its standard input, shows the
// boxes whose texts the runner must give back exactly, and ends with 7.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  std::string line;
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) line += static_cast<char>(c);
  std::printf("read: %s\n", line.c_str());
  std::fflush(stdout);

  MessageBoxW(nullptr, L"Export successful.", L"Message", MB_OK);
  MessageBoxW(nullptr, L"Line\nC:\\abcd\\x \"q\", %41 #\ttab", L"Error", MB_OK);
  MessageBoxW(nullptr, L"Gr\u00fc\u00dfe \u4e2d \U0001F600", L"\u00c9", MB_OK);
  // Longer than Wine's debug output keeps of a string.
  MessageBoxW(nullptr, std::wstring(400, L'x').c_str(), L"Long", MB_OK);
  return 7;
}
