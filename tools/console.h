// The stand-ins' console output, kept within 80 columns.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t kScreenColumns = 80;

std::string ShowControls(const std::string& text);
// One line, control characters shown, cut at 80 columns.
void PrintLine(const std::string& text);
void PrintHelp(const char* const* lines);
std::string FitName(const std::string& name, size_t width);
bool IsHelpRequest(const std::string& arg);
