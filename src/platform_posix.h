// The standard streams on POSIX systems, as a test sees them: what a
// terminal shows in each locale, and the system the streams call, which a
// test stands in for (posix_system.h).

#pragma once

#include <string_view>

#include "posix_system.h"

namespace platform {

// What a terminal shows: the program's bytes as they are (a character set
// the program cannot speak for), UTF-8, or CP949 itself.
enum class TerminalText : unsigned char { Bytes, Utf8, Cp949 };

// What a terminal shows, from the character set of the user's locale
// (`codeset`, null where the system lacks the locale) and the locale's
// name, as LC_ALL, LC_CTYPE or LANG gives it (empty where none is set).
// A locale nobody set (none, C or POSIX) is taken as UTF-8, as nearly
// every terminal today is; a name that says UTF-8 or CP949 is taken at its
// word where the system lacks the locale.
TerminalText TerminalTextOf(const char* codeset, std::string_view locale);

// From now on the streams use `system`, decided afresh at their next use.
// What the streams before held back is shown first, through the system
// they had.
void UseSystem(const PosixSystem& system);

}  // namespace platform
