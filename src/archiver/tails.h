// The outside programs' names and the command tails each operation hands them, piece by piece.
#pragma once
#include <string>

extern const std::string PkzipProgram;      // "pkzip.exe"
extern const std::string PkunzipProgram;    // "pkunzip.exe"
extern const std::string Zip2ExeProgram;    // "zip2exe.exe"
extern const std::string PkzipfixProgram;   // "pkzipfix.exe"

// ZipProgramDir followed by the program's name.
std::string ArchiverPath(const std::string& program);

// " -s" + ActivePassword + " " while PasswordOn, else " ".
std::string PasswordSwitch();
// The argument that switch hands the archiver, "-s" + ActivePassword, blanks and all.
std::string PasswordArgument();

// switchPiece is " " or PasswordSwitch(); sourceArgument is the prefix and SourceSpec together.
std::string CreateTail(const std::string& switchPiece, const std::string& sourceArgument);
std::string ExtractTail(const std::string& switchPiece);
// switchPiece is PasswordSwitch(): an encrypted archive tests with the password the other runs use.
std::string TestTail(const std::string& switchPiece, const std::string& dir, const std::string& archive);
std::string ViewTail(const std::string& dir, const std::string& archive);
std::string MakeExeTail();
std::string FixTail(const std::string& dir, const std::string& archive);
std::string CommentsTail(const std::string& archive);

// The message for a test's exit code; empty when it has none.
std::string TestResultMessage(int exitCode);
