/*
 * Shows the error box, runs the caller's release, then exits with status 1.
 */
#include <cstdlib>

#include "platform.h"

namespace Parlomar {

void show_error(const std::wstring& text, const std::function<void()>& release) {
  message_box(text, L"Error");
  if (release) release();
  std::exit(1);
}

}  // namespace Parlomar
