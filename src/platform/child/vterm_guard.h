// The child's output made safe for libvterm 0.1.4 before the library reads it. That version
// overruns its parameter array on a control sequence of more than 16 parameters, moves its cursor
// to column -1 on a C1 control written as UTF-8 (and then writes before its tab stops), loops for
// ever on REP with no glyph before it, writes past its own stack when a UTF-8 sequence is left
// open across a control, overflows an int on a huge count, misreads the reply to an unknown
// status request and prints APC, PM and SOS strings as text. The guard mends exactly those:
// text reaches the library as whole, valid UTF-8 (every other byte as U+FFFD), numbers are
// clamped, status requests it cannot answer are answered here, and an accent mark with no
// character before it (which the library leaves blank) comes as U+FFFD; the library's parser
// does the rest.
#pragma once
#include <cstddef>
#include <string>

namespace platform {

enum class GuardState : unsigned char {
  Text, Escape, Csi, String, StringEscape, Swallow, SwallowEscape, Dcs
};

struct VtermGuard {
  GuardState state = GuardState::Text;
  std::string held;         // a cut UTF-8 sequence, or the escape, control sequence or DCS being read
  int separators = 0;       // the held control sequence's parameter separators
  size_t runStart = 0;      // where its current number starts in held (npos: in none)
  bool pastLeader = false;  // it has had a parameter or an intermediate byte
  bool intermediate = false;
  bool dropping = false;    // it is dropped whole at its final byte
  bool printedLast = false; // the last byte passed was a printable ASCII character (what REP repeats)
  std::string replies;      // answers the guard gives the child itself, in place of the library
  unsigned textModes = 0;   // modes the child set that change how plain text moves (TextMode)
  bool shiftPending = false; // a single shift (SS2, SS3) passed: the next glyph is from another set
  bool glyphBefore = false;  // the last thing passed was a character: an accent mark now joins it
};

// The modes under which plain text moves the cursor otherwise than on a fresh terminal.
enum TextMode : unsigned {
  ScrollRegion = 1, LeftRightMargins = 2, NewlineMode = 4, InsertMode = 8, NoAutowrap = 16,
  DoubleWidthLines = 32,  // a line was made double width or height (its text wraps at 40)
};

// Appends to out what of bytes the library can take now; an unfinished sequence waits in the guard.
void GuardChildOutput(VtermGuard& guard, const char* bytes, size_t length, std::string& out);

}  // namespace platform
