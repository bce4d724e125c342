// show_error for the fuzz targets: a stage that reports a failure must not
// end the fuzzing process, so the failure is thrown to the target instead.
// The release step runs first, as in the program, so nothing leaks.
#include "platform.h"
#include "reported_failure.h"

namespace Parlomar {

void show_error(const std::wstring& text, const std::function<void()>& release) {
  if (release) release();
  throw fuzz::Reported_failure{text};
}

}  // namespace Parlomar
