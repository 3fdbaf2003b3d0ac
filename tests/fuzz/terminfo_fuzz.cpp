// Fuzzes the reader of compiled terminfo entries: TERMINFO may point
// anywhere, so any bytes may be taken for an entry. The property: none
// crashes the reader or makes it read outside them (the sanitizers watch
// each access), and what it reads is the entry's own text: no capability
// longer than the entry, none holding a NUL.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "terminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A copy of exactly the input's size: a read past its end is the sanitizer's to see.
  std::vector<unsigned char> entry(data, data + size);
  TerminfoDescription d;
  bool read = parseTerminfoEntry(entry, &d);
  for (const std::string &text : d.text) {
    if (!read && !text.empty()) {
      fprintf(stderr, "terminfo_fuzz: no entry, yet a capability was set\n");
      abort();
    }
    if ((!text.empty() && text.size() >= size) || memchr(text.data(), '\0', text.size()) != nullptr) {
      fprintf(stderr, "terminfo_fuzz: a capability that is no text of the entry's\n");
      abort();
    }
  }
  return 0;
}
