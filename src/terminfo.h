// Reading a compiled terminfo entry, with no library. The reader stands
// apart from the search for the entry, so that any bytes can be given it:
// TERMINFO may point anywhere, and no entry, however made, may crash Drelk.
#ifndef DRELK_TERMINFO_H
#define DRELK_TERMINFO_H

#include <string>
#include <vector>

// The capabilities Drelk uses.
enum Capability { CarriageReturn, ClearToRowEnd, ClearToScreenEnd, CursorNormal, CursorUp, CursorUpBy,
                  NormalAttributes, KeypadOff, AutoMarginsOn, MouseKey, CursorRightBy, BracketedPasteOff,
                  CapabilityCount };

// What the terminal can be told, by capability; empty where it can't.
struct TerminfoDescription {
  bool found = false;  // an entry was read, or a family known
  bool mouseFamily = false, pasteFamily = false;
  bool wrapsLate = false;  // writing the last column leaves the cursor there until the next character
  std::string text[CapabilityCount];
};

// Reads the entry in data into d, its padding ("$<5>") left out; false,
// with d untouched, when data is no entry. An extended part that does not
// fit is left out.
bool parseTerminfoEntry(const std::vector<unsigned char> &data, TerminfoDescription *d);

#endif
