// A test fixture that runs Kestral's code on the in-memory platform, in a fresh temp directory.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_platform.h"

struct KestralTest : ::testing::Test {
  platform::FakePlatform fake;
  std::string tempDir;       // with a trailing '/'
  std::string savedDir;

  void SetUp() override;
  void TearDown() override;

  // Puts the program state in what start-up leaves: console, text mode, screen store.
  void StartUp(int startMode = 3, bool mouse = true);
  void WriteFile(const std::string& path, const std::string& bytes);
  std::string ReadFile(const std::string& path);
  std::string Row(int row) const { return fake.screen.Row(row); }
  std::string TextAt(int column, int row, int length) const { return fake.screen.Text(column, row, length); }
  uint8_t AttrAt(int column, int row) const { return fake.screen.Attr(column, row); }
};
