// Running Info-ZIP's programs by argument vector, their output taken line by line.
#pragma once

#include <functional>
#include <string>
#include <vector>

// How a child program ended and what it printed.
struct ToolRun {
  bool started = false;
  bool timedOut = false;
  int exitCode = 255;  // 255 when it was ended by a signal
  std::vector<std::string> lines;
};

constexpr int kNoTimeout = 0;

ToolRun RunTool(const std::vector<std::string>& argv, const std::string& workDir,
                const std::string* input, int timeoutSeconds,
                const std::function<void(const std::string&)>& onLine);
