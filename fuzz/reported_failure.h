// What a fuzz target gets in place of the end of the process: the failure
// that show_error would have shown, thrown after the caller's release step.
#pragma once

#include <string>

namespace fuzz {

struct Reported_failure {
  std::wstring text;
};

}  // namespace fuzz
