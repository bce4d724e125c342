// A scratch folder for a test, on either build.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "fixture.h"
#include "platform.h"

namespace test {

/// A fresh folder in the temporary folder, named after the running test and
/// removed when the guard goes. A death test's child on Windows runs the test
/// again up to the statement and must find its parent's folder; a POSIX child
/// is a fork, so there the name may hold the process too.
class Scratch {
 public:
  Scratch() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("quenwick-") + test->test_suite_name() + "-" + test->name();
#ifndef _WIN32
    name += "-" + std::to_string(getpid());
#endif
    std::replace(name.begin(), name.end(), '/', '-');
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    dir_ = dir.wstring() + Parlomar::path_separator;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  /// The folder, ending with a separator.
  const std::wstring& dir() const { return dir_; }

  /// Creates `name` in the folder, holding `contents`, and gives its path.
  std::wstring file(const std::wstring& name, const std::string& contents = "x") const {
    write_file(dir_ + name, contents);
    return dir_ + name;
  }

 private:
  std::wstring dir_;
};

}  // namespace test
