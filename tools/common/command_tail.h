// The archivers' command tails: options are letters after a dash, several to
// an argument and more dashes among them ("-ex-r"), "--" ends them, and every
// other argument is a name. Shared by the stand-ins, with their start.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

char LowerLetter(char c);

// Given each option letter with its argument and its place there; it may move
// the place on past letters it takes along, and is false for a letter that
// is no option.
using OptionLetter = std::function<bool(const std::string& group, size_t& at)>;

// Options go to `option`, names to `name`, in order. False, with the unknown
// letter said for `program`, when one is found: only the letter is shown, for
// the rest of its argument may hold a password.
bool SplitTail(int argc, char** argv, const std::string& program, const OptionLetter& option,
               const std::function<void(const std::string&)>& name);
// What follows an option that takes the rest of its argument (-s, -x).
std::string RestOfGroup(const std::string& group, size_t& at);
// The view's letters that follow -v, in lower case.
std::string TakeViewLetters(const std::string& group, size_t& at);
// False, said for `program`, when -s came without the password after it.
bool PasswordGiven(const std::string& program, bool hasPassword, const std::string& password);
// The one zipfile a stand-in without options takes; false, said with `usage`,
// for an option or a second name.
bool OneZipfile(int argc, char** argv, const std::string& program, std::string& given);
// The file the zipfile's name leads to, ".ZIP" added to a name without an extension (`given`
// then holds it so); "", said for `program`, when no such file is there.
std::string FindZipfile(const std::string& program, std::string& given);

// The stand-in's banner. A stop signal ends a run by its default action: the
// library's work files have no name until they are put in place.
void StartStandIn(const std::string& banner);
// Help for no arguments or /h and the like: true when it was shown.
bool HelpShown(int argc, char** argv, const char* const* help);
