// The line libedit edits, as the editor's rules see it (line_edits.h) and
// as they put it back; and the wide characters libedit holds the prompt and
// the line in, to and from UTF-8. LC_CTYPE is a UTF-8 locale while libedit
// runs (libedit_locale.h).

#pragma once

#include <histedit.h>

#include <string>
#include <string_view>

#include "edit_line.h"

namespace platform {

// The line libedit holds now, looked at, not copied.
line_edits::LineView LineOf(EditLine* editor);

// Puts `state` in the line libedit edits: where only the cursor moves,
// only the cursor. False if libedit could not make room for it.
bool Replace(EditLine* editor, const line_edits::Line& state);

// The prompt, UTF-8, as wide characters. A byte that is no UTF-8 shows as
// '?'.
std::wstring Widened(std::string_view text);

// Appends the UTF-8 of `character` (a code point, as glibc's and the BSDs'
// wchar_t hold) to `text`. One beyond Unicode gets a byte that is no UTF-8,
// which the keyboard's conversion turns into '?'.
void AppendUtf8(std::string& text, wchar_t character);

}  // namespace platform
