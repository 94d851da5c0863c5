// Cut and paste: what each cutting key takes, and what Ctrl-Y pastes
// (edit_cuts.h).

#include "edit_cuts.h"

#include <algorithm>
#include <cwctype>

namespace line_edits {
namespace {

bool IsBlank(wchar_t character) { return character == L' ' || character == L'\t'; }

}  // namespace

bool IsWordCharacter(wchar_t character)
{
    return std::iswalnum(static_cast<std::wint_t>(character)) || std::wstring_view(L"*?_-.[]~=").find(character) != std::wstring_view::npos;
}

std::optional<Line> Cuts::Cut(CutKey key, LineView line, std::size_t count)
{
    // Read before the flag is set, since this tells whether the cut adds to m_kept or replaces it.
    // The early returns below leave the flag set, so only EndRow ends a row.
    const bool joined = m_inARow;
    m_inARow = true;   // even a cut that takes nothing goes on the row
    const std::wstring_view text = line.text;
    // A cursor past the end counts as the end, which keeps the substr calls below in range.
    const std::size_t cursor = std::min(line.cursor, text.size());
    std::size_t from = cursor;
    std::size_t to = cursor;
    switch (key) {
    case CutKey::BackToBlank:
        // With the cursor at the end of "ls foo" and two blanks, from goes 8, 6, 3, and the cut
        // takes "foo" with its blanks.
        while (from > 0 && IsBlank(text[from - 1]))
            --from;
        while (from > 0 && !IsBlank(text[from - 1]))
            --from;
        if (from == cursor)
            return std::nullopt;
        break;
    case CutKey::ToStart:
        from = 0;
        break;
    case CutKey::ToEnd:
        to = text.size();
        break;
    case CutKey::WordOn:
        if (cursor == text.size())
            return std::nullopt;
        // Each round skips what separates words, then takes one word: from the start of "(ab) cd"
        // a count of 1 cuts "(ab". A count past the last word stops at the end of the line.
        for (std::size_t word = 0; word < count && to < text.size(); ++word) {
            while (to < text.size() && !IsWordCharacter(text[to]))
                ++to;
            while (to < text.size() && IsWordCharacter(text[to]))
                ++to;
        }
        break;
    case CutKey::WordBack:
        if (cursor == 0)
            return std::nullopt;
        for (std::size_t word = 0; word < count && from > 0; ++word) {
            while (from > 0 && !IsWordCharacter(text[from - 1]))
                --from;
            while (from > 0 && IsWordCharacter(text[from - 1]))
                --from;
        }
        break;
    }

    const std::wstring_view cut = text.substr(from, to - from);
    if (!cut.empty()) {
        // Two WordBack cuts from the end of "ab cd" keep "cd", then put "ab " before it, so a
        // paste gives "ab cd" again.
        if (!joined)
            m_kept = cut;
        else if (from < cursor)
            m_kept.insert(0, cut);   // cut backwards: it stood before what the row has
        else
            m_kept += cut;
    }
    Line after{std::wstring(text.substr(0, from)), from};
    after.text += text.substr(to);
    return after;
}

std::optional<Line> Cuts::Paste(LineView line) const
{
    // Pasting leaves m_kept as it is, so the same text can be pasted again.
    if (m_kept.empty())
        return std::nullopt;
    const std::size_t cursor = std::min(line.cursor, line.text.size());
    Line after{std::wstring(line.text.substr(0, cursor)), cursor + m_kept.size()};
    after.text += m_kept;
    after.text += line.text.substr(cursor);
    return after;
}

void Cuts::Copy(std::wstring_view text)
{
    m_kept = text;
}

}  // namespace line_edits
