// A private directory with one configuration file for the INI file tests, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/ini_file.h"
#include "tests/support/temp_dir.h"

namespace velkaro {

class IniFileTest : public ::testing::Test {
 protected:
  // The test stops at once if the temporary directory could not be made. Every test's file is
  // VELKARO.INI inside that directory.
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    directory_ = temp_.path();
    path_ = directory_ / "VELKARO.INI";
  }
  // Some tests strip permissions from the file or the directory; restoring owner_all lets TempDir
  // remove both afterwards. Errors go into ec, since the file may never have been created.
  void TearDown() override {
    std::error_code ec;
    for (const auto& path : {directory_, path_}) std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
  }

  void WriteFile(const std::string& text) const {
    // Binary mode passes CR LF and lone CR bytes through unchanged, and trunc drops whatever an
    // earlier case wrote.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::string FileText() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // A new IniFile on every call, so each read sees the file as it is on disk now.
  IniFile File() const { return IniFile(path_); }

  test::TempDir temp_;
  std::filesystem::path directory_;
  std::filesystem::path path_;
};

}  // namespace velkaro
