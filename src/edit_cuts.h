// Cut and paste, one of the editor's rules (line_edits.h): what each
// cutting key took, kept for Ctrl-Y. The keys cut as a shell's do (not
// libedit's Ctrl-U, which cuts the whole line, nor its Ctrl-W, which cuts
// back to the mark). Cuts in a row are kept together, the text cut
// backwards in front; a cut that takes nothing leaves what is kept as it
// was. What Backspace and Delete erase is never kept.

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "edit_line.h"

namespace line_edits {

enum class CutKey : unsigned char {
    BackToBlank,   // Ctrl-W: back over blanks, then back to the blank before the cursor
    ToStart,       // Ctrl-U: from the start of the line to the cursor
    ToEnd,         // Ctrl-K: from the cursor to the end of the line
    WordOn,        // Alt-D: on to the end of the next word
    WordBack,      // Alt-Backspace: back to the start of the word before
};

// Whether `character` belongs to a word for Alt-D and Alt-Backspace: as for
// libedit's own Alt-B and Alt-F, which move over the same words, a letter
// or a digit of the user's character set (LC_CTYPE), or one of *?_-.[]~=.
bool IsWordCharacter(wchar_t character);

class Cuts
{
public:
    // The line after `key` has cut from `line` (the word keys `count` words,
    // as libedit's own keys take a count typed before them with Alt and
    // digits); nothing, and the bell, where it can take nothing at all.
    std::optional<Line> Cut(CutKey key, LineView line, std::size_t count);

    // `line` with what is kept pasted at the cursor, the cursor after it;
    // nothing when nothing is kept.
    std::optional<Line> Paste(LineView line) const;

    // Alt-W: `text` is kept, alone, as if cut.
    void Copy(std::wstring_view text);

    // A key that is no cut: the next cut starts a row of its own.
    void EndRow() { m_inARow = false; }

    const std::wstring& Kept() const { return m_kept; }

private:
    std::wstring m_kept;     // what Ctrl-Y pastes
    bool m_inARow = false;   // the key before was a cut
};

}  // namespace line_edits
