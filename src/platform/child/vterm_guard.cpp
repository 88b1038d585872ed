#include "platform/child/vterm_guard.h"

#include <algorithm>
#include <vector>

#include <uniwidth.h>

namespace platform {
namespace {

constexpr char Esc = 0x1B;
constexpr int MostSeparators = 15;   // the library holds 16 parameters
constexpr size_t MostHeld = 128;     // a longer control sequence is dropped rather than kept
constexpr size_t MostDcs = 64;       // the longest status request the guard reads
constexpr long MostNumber = 99999;   // a number's digits past this are not kept
constexpr long MostCount = 9999;     // any parameter, once the sequence is complete
constexpr long MostRows = 25, MostColumns = 80, MostRepeat = 80 * 25;
const char Replacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool Cancels(unsigned char c) { return c == 0x18 || c == 0x1A; }  // CAN, SUB
bool Ignored(unsigned char c) { return c == 0x00 || c == 0x7F; }
bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence a byte starts; 0 where it starts none.
size_t SequenceLength(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// Whether c may follow lead as its second byte: no overlong form, no surrogate, nothing past
// U+10FFFF.
bool ValidSecond(unsigned char lead, unsigned char c) {
  switch (lead) {
    case 0xE0: return c >= 0xA0 && c <= 0xBF;
    case 0xED: return c >= 0x80 && c <= 0x9F;
    case 0xF0: return c >= 0x90 && c <= 0xBF;
    case 0xF4: return c >= 0x80 && c <= 0x8F;
    default: return Continuation(c);
  }
}

// U+0080..U+009F are C1 controls: the library gives them width -1.
bool EncodesC1(const char* sequence, size_t length) {
  return length == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

void StartEscape(VtermGuard& g) {
  g.state = GuardState::Escape;
  g.held.assign(1, Esc);
}

// The code point of a whole, valid UTF-8 sequence.
uint32_t CodePoint(const char* sequence, size_t length) {
  static const unsigned char leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t code = static_cast<unsigned char>(sequence[0]) & leadBits[length];
  for (size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return code;
}

// A whole character for the library: an accent mark (a character of no width) joins the one
// before it, and with none there (after a control, a sequence or at the start) it would stand
// blank, so it comes as U+FFFD instead.
void PassCharacter(VtermGuard& g, const char* sequence, size_t length, std::string& out) {
  if (!g.glyphBefore && uc_width(CodePoint(sequence, length), "UTF-8") == 0) out += Replacement;
  else out.append(sequence, length);
  g.glyphBefore = true;
  g.shiftPending = false;
}

void ToText(VtermGuard& g) {
  g.state = GuardState::Text;
  g.held.clear();
}

// Every byte of a sequence broken off stands for itself as an invalid character.
void BreakHeld(VtermGuard& g, std::string& out) {
  for (size_t i = 0; i < g.held.size(); ++i) out += Replacement;
  g.held.clear();
  g.printedLast = false;
  g.glyphBefore = true;
}

// A byte of plain text: whole UTF-8 sequences only, C1 controls dropped.
void TextByte(VtermGuard& g, unsigned char c, std::string& out) {
  if (!g.held.empty()) {
    unsigned char lead = static_cast<unsigned char>(g.held[0]);
    bool fits = g.held.size() == 1 ? ValidSecond(lead, c) : Continuation(c);
    if (fits) {
      g.held += char(c);
      if (g.held.size() == SequenceLength(lead)) {
        if (!EncodesC1(g.held.data(), g.held.size())) PassCharacter(g, g.held.data(), g.held.size(), out);
        g.held.clear();
      }
      return;
    }
    BreakHeld(g, out);
  }
  if (c == Esc) return StartEscape(g);
  g.printedLast = c >= 0x20 && c < 0x7F;
  if (g.printedLast) g.shiftPending = false;
  if (SequenceLength(c) > 0) {
    g.held.assign(1, char(c));
    return;
  }
  if (c >= 0x80) out += Replacement;
  else out += char(c);
  if (c != 0x00 && c != 0x7F) g.glyphBefore = c >= 0x20;
}

void StartCsi(VtermGuard& g) {
  g.state = GuardState::Csi;
  g.held = "\x1b[";
  g.separators = 0;
  g.runStart = std::string::npos;
  g.pastLeader = g.intermediate = g.dropping = false;
}

void EscapeByte(VtermGuard& g, unsigned char c, std::string& out) {
  if (c == Esc) return StartEscape(g);
  if (Cancels(c)) return ToText(g);
  if (Ignored(c)) return;
  if (c < 0x20) {  // executed inside the sequence, as the library does
    out += char(c);
    g.glyphBefore = false;
    return;
  }
  // The library starts these whatever intermediate bytes came before, and forgets those.
  if (c == '[') return StartCsi(g);
  if (c == '_' || c == '^' || c == 'X') {  // APC, PM, SOS
    g.state = GuardState::Swallow;
    g.held.clear();
    return;
  }
  if (c == 'P') {  // DCS: read here, see DcsEnd
    g.state = GuardState::Dcs;
    g.held.clear();
    g.dropping = false;
    return;
  }
  if (c >= 0x20 && c <= 0x2F) {
    if (g.held.size() < MostHeld) g.held += char(c);
    return;
  }
  if (c >= 0x80) {  // not an escape at all: the byte is text
    ToText(g);
    return TextByte(g, c, out);
  }
  bool osc = c == ']';
  if (osc) g.held.resize(1);
  if (c == 'c' && g.held.size() == 1) g.textModes = 0;  // RIS
  if (g.held == "\x1b#" && (c == '3' || c == '4' || c == '6')) g.textModes |= DoubleWidthLines;
  if ((c == 'N' || c == 'O') && g.held.size() == 1) g.shiftPending = true;
  out += g.held;
  out += char(c);
  g.printedLast = false;
  g.glyphBefore = false;
  ToText(g);
  if (osc) g.state = GuardState::String;
}

// The bound of parameter index of a sequence with this final byte and no leader or
// intermediate: positions and counts of cells stay within the screen.
long ParameterBound(char final, int index) {
  switch (final) {
    case 'A': case 'B': case 'E': case 'F': case 'L': case 'M': case 'S': case 'T': case 'd': case 'e':
      return index == 0 ? MostRows : MostCount;
    case 'r': return MostRows;
    case 'C': case 'D': case 'G': case '`': case 'a': case '@': case 'P': case 'X': case 'I': case 'Z':
      return index == 0 ? MostColumns : MostCount;
    case 's': return MostColumns;
    case 'H': case 'f': return index == 0 ? MostRows : index == 1 ? MostColumns : MostCount;
    case 'b': return index == 0 ? MostRepeat : MostCount;
    default: return MostCount;
  }
}

// The held sequence with every number within its bound.
std::string Clamped(const VtermGuard& g, char final) {
  std::string sequence;
  sequence.reserve(g.held.size() + 1);
  bool leader = g.held.size() > 2 && g.held[2] >= 0x3C && g.held[2] <= 0x3F;
  bool plain = !leader && !g.intermediate;
  int index = 0;
  for (size_t i = 0; i < g.held.size();) {
    char c = g.held[i];
    if (i < 2 || c < '0' || c > '9') {
      if (i >= 2 && (c == ';' || c == ':')) ++index;
      sequence += c;
      ++i;
      continue;
    }
    long value = 0;
    for (; i < g.held.size() && g.held[i] >= '0' && g.held[i] <= '9'; ++i) value = value * 10 + (g.held[i] - '0');
    sequence += std::to_string(std::min(value, plain ? ParameterBound(final, index) : MostCount));
  }
  sequence += final;
  return sequence;
}

// The numbers of a complete sequence, missing ones as 0.
std::vector<long> Numbers(const std::string& sequence) {
  std::vector<long> numbers(1, 0);
  for (size_t i = 2; i + 1 < sequence.size(); ++i) {
    char c = sequence[i];
    if (c == ';' || c == ':') numbers.push_back(0);
    else if (c >= '0' && c <= '9') numbers.back() = numbers.back() * 10 + (c - '0');
  }
  return numbers;
}

void SetTextMode(VtermGuard& g, unsigned mode, bool on) {
  if (on) g.textModes |= mode;
  else g.textModes &= ~mode;
}

// The modes that change how plain text moves: a scroll region (DECSTBM) other than the screen,
// left and right margins (DECLRMM), newline mode (LNM), insert mode (IRM), no autowrap (DECAWM
// off); a reset (RIS) ends them all.
void NoteTextModes(VtermGuard& g, const std::string& sequence) {
  char final = sequence.back();
  bool leader = sequence.size() > 2 && sequence[2] == '?';
  if (g.intermediate || (sequence.size() > 2 && sequence[2] >= 0x3C && sequence[2] <= 0x3E)) return;
  std::vector<long> n = Numbers(sequence);
  auto has = [&n](long value) { return std::find(n.begin(), n.end(), value) != n.end(); };
  if (!leader && final == 'r') {
    long top = std::max(n[0], 1L), bottom = n.size() > 1 && n[1] > 0 ? n[1] : MostRows;
    SetTextMode(g, ScrollRegion, bottom >= top && (top > 1 || bottom < MostRows));  // one row is a region too
  } else if (final == 'h' || final == 'l') {
    bool on = final == 'h';
    if (leader && has(69)) SetTextMode(g, LeftRightMargins, on);
    if (leader && has(7)) SetTextMode(g, NoAutowrap, !on);
    if (!leader && has(20)) SetTextMode(g, NewlineMode, on);
    if (!leader && has(4)) SetTextMode(g, InsertMode, on);
  }
}

void CsiFinal(VtermGuard& g, unsigned char c, std::string& out) {
  bool loops = c == 'b' && !g.printedLast;  // REP with nothing to repeat never ends
  if (!g.dropping && !loops) {
    std::string sequence = Clamped(g, static_cast<char>(c));
    NoteTextModes(g, sequence);
    out += sequence;
    bool colours = c == 'm' && !g.intermediate && !(g.held.size() > 2 && g.held[2] >= 0x3C && g.held[2] <= 0x3F);
    if (!colours) g.glyphBefore = false;  // a mark after a colour change still joins its character
  }
  g.printedLast = false;
  ToText(g);
}

// A digit of a parameter: leading zeros and digits past MostNumber are not kept, so that no
// number the library adds up can overflow.
void CsiDigit(VtermGuard& g, unsigned char c) {
  if (g.runStart == std::string::npos) {
    g.runStart = g.held.size();
    g.held += char(c);
    return;
  }
  long value = std::stol(g.held.substr(g.runStart)) * 10 + (c - '0');
  g.held.resize(g.runStart);
  g.held += std::to_string(std::min(value, MostNumber));
}

void CsiByte(VtermGuard& g, unsigned char c, std::string& out) {
  if (c == Esc) return StartEscape(g);
  if (Cancels(c)) return ToText(g);
  if (Ignored(c)) return;
  if (c < 0x20) {
    out += char(c);
    g.glyphBefore = false;
    return;
  }
  if (c >= 0x40 && c <= 0x7E) return CsiFinal(g, c, out);
  bool leader = c >= 0x3C && c <= 0x3F, parameter = c >= 0x30 && c <= 0x3B;
  if (c >= 0x20 && c <= 0x2F) {
    g.intermediate = g.pastLeader = true;
  } else if (parameter && !g.intermediate) {
    g.pastLeader = true;
    if (c >= '0' && c <= '9') {
      if (!g.dropping) CsiDigit(g, c);
      return;
    }
    if (++g.separators > MostSeparators) g.dropping = true;
  } else if (!leader || g.pastLeader) {  // the library abandons such a sequence and eats the byte
    return ToText(g);
  }
  g.runStart = std::string::npos;
  if (g.held.size() >= MostHeld) g.dropping = true;
  if (!g.dropping) g.held += char(c);
}

// After the ESC that ends a string: ESC \\ is the string's end, anything else a new sequence.
void StringEscapeByte(VtermGuard& g, unsigned char c, std::string& out) {
  if (c == '\\') return ToText(g);
  StartEscape(g);
  EscapeByte(g, c, out);
}

// OSC strings pass to the library. An ESC ends one at once: the library must not stay inside a
// string while a sequence that follows is judged (and perhaps dropped) here.
void StringByte(VtermGuard& g, unsigned char c, std::string& out) {
  if (c == Esc) {
    out += "\x1b\\";
    g.state = GuardState::StringEscape;
    return;
  }
  out += char(c);
  if (c == 0x07 || Cancels(c)) ToText(g);
}

// The only DCS the library acts on is a status request (DECRQSS); it answers the ones it knows
// and misreads its own reply to any other, so those are answered here ("not valid", as a VT
// terminal says) and other DCS strings, which the library ignores, are dropped.
void DcsEnd(VtermGuard& g, std::string& out) {
  static const char* const known[] = {"m", "r", "s", " q", "\"q"};
  if (!g.dropping && g.held.size() > 2 && g.held.compare(0, 2, "$q") == 0) {
    std::string request = g.held.substr(2);
    if (std::find(std::begin(known), std::end(known), request) != std::end(known)) out += "\x1bP" + g.held + "\x1b\\";
    else g.replies += "\x1bP0$r\x1b\\";
  }
  g.held.clear();
}

void DcsByte(VtermGuard& g, unsigned char c, std::string& out) {
  if (c == Esc) {
    DcsEnd(g, out);
    g.state = GuardState::StringEscape;
    return;
  }
  if (c == 0x07) {
    DcsEnd(g, out);
    return ToText(g);
  }
  if (Cancels(c)) return ToText(g);
  if (Ignored(c)) return;
  if (c < 0x20) {  // executed in place, as the library does inside a string
    out += char(c);
    g.glyphBefore = false;
    return;
  }
  if (g.held.size() >= MostDcs) g.dropping = true;
  else g.held += char(c);
}

void SwallowByte(VtermGuard& g, unsigned char c) {
  if (c == Esc) g.state = GuardState::SwallowEscape;
  else if (c == 0x07 || Cancels(c)) ToText(g);
}

// A whole, valid UTF-8 sequence that is no C1 control, at the start of bytes: its length, else 0.
size_t WholeCharacter(const char* bytes, size_t length) {
  unsigned char lead = static_cast<unsigned char>(bytes[0]);
  size_t n = SequenceLength(lead);
  if (n == 0 || n > length || !ValidSecond(lead, static_cast<unsigned char>(bytes[1]))) return 0;
  for (size_t i = 2; i < n; ++i)
    if (!Continuation(static_cast<unsigned char>(bytes[i]))) return 0;
  return EncodesC1(bytes, n) ? 0 : n;
}

// Printable text outside any sequence, the bulk of most output, in one append.
size_t PlainRun(VtermGuard& g, const char* bytes, size_t length, std::string& out) {
  if (g.state != GuardState::Text || !g.held.empty()) return 0;
  size_t n = 0;
  bool ascii = false;
  while (n < length) {
    if (bytes[n] >= 0x20 && bytes[n] < 0x7F) {
      ++n;
      ascii = true;
    } else if (size_t whole = WholeCharacter(bytes + n, length - n)) {
      if (n == 0 && !g.glyphBefore && uc_width(CodePoint(bytes, whole), "UTF-8") == 0) break;  // see PassCharacter
      n += whole;
      ascii = false;
    } else {
      break;
    }
  }
  if (n == 0) return 0;
  out.append(bytes, n);
  g.printedLast = ascii;
  g.shiftPending = false;
  g.glyphBefore = true;
  return n;
}

}  // namespace

void GuardChildOutput(VtermGuard& g, const char* bytes, size_t length, std::string& out) {
  for (size_t i = 0; i < length;) {
    size_t run = PlainRun(g, bytes + i, length - i, out);
    if (run > 0) {
      i += run;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(bytes[i++]);
    switch (g.state) {
      case GuardState::Text: TextByte(g, c, out); break;
      case GuardState::Escape: EscapeByte(g, c, out); break;
      case GuardState::Csi: CsiByte(g, c, out); break;
      case GuardState::String: StringByte(g, c, out); break;
      case GuardState::Dcs: DcsByte(g, c, out); break;
      case GuardState::Swallow: SwallowByte(g, c); break;
      case GuardState::StringEscape:
      case GuardState::SwallowEscape: StringEscapeByte(g, c, out); break;
    }
  }
}
}  // namespace platform
