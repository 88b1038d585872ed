// The stand-ins' console output, kept within 80 columns.
#pragma once

#include <cstddef>
#include <string>

void PrintLine(const std::string& text);
void PrintHelp(const char* const* lines);
std::string FitName(const std::string& name, size_t width);
bool IsHelpRequest(const std::string& arg);
