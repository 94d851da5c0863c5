// A person typing at the line editor's rules (src/line_edits.h), as
// src/libedit_keys.cpp hands them keys: bytes through the key reader,
// each key to LineEdits::Take with the line as it stands, and what it says
// done. For a key it hands to libedit, the typist plays libedit's own
// function itself, for the few keys the tables need: characters typed
// (the keypad's with Ctrl, Shift or Meta too), Tab, Backspace and Delete, the moves by one character and to either end, a
// count (Alt and a digit, which none of those use), and Enter, which hands
// the line over as an answer and starts the next. Any other key handed to
// libedit is noted in `unplayed`, so that a key wrongly handed shows.
// Shared by the tables (line_edits_test.cpp) and the fuzzer
// (tests/fuzz/line_edits_fuzz.cpp).

#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "line_edits.h"
#include "terminal_keys.h"

struct Typist
{
    line_edits::LineEdits edits;
    line_edits::Line line;
    terminal_keys::KeyReader reader;
    bool bell = false;                             // the last key rang the bell
    std::vector<terminal_keys::Key> unplayed;      // keys handed to libedit that are not played here
    std::vector<std::wstring> answers;             // the lines handed over with Enter
    // libedit hands over its line as a stretch of a longer buffer of its
    // own, and what lies either side of the stretch (what an earlier, longer
    // line left there, say) is no part of the line. The typist puts `aside`
    // there, so that a rule reading past either end of the line meets it;
    // with `aside` 0 the line is handed alone, where AddressSanitizer sees
    // such a read.
    wchar_t aside = L'w';

    Typist() { edits.StartLine(); }

    void Type(std::string_view bytes)
    {
        for (char byte : bytes) {
            if (const auto key = reader.Feed(static_cast<unsigned char>(byte)))
                Press(*key);
        }
    }

    void Press(const terminal_keys::Key& key)
    {
        bell = false;
        const std::wstring held = aside ? aside + line.text + aside : line.text;
        const std::wstring_view text = std::wstring_view(held).substr(aside ? 1 : 0, line.text.size());
        switch (edits.Take(key, {text, line.cursor})) {
        case line_edits::Response::Hand: Play(key); break;
        case line_edits::Response::Show: line = edits.Shown(); break;
        case line_edits::Response::Bell: bell = true; break;
        case line_edits::Response::Nothing: break;
        }
    }

private:
    static constexpr wchar_t Control(char letter) { return static_cast<wchar_t>(letter & 0x1F); }

    // libedit's own function for `key`, for the keys played here.
    void Play(const terminal_keys::Key& key)
    {
        using terminal_keys::KeyName;
        const bool plain = key.modifiers == 0;
        switch (key.name) {
        case KeyName::Left: return plain ? Move(-1) : Unplayed(key);
        case KeyName::Right: return plain ? Move(+1) : Unplayed(key);
        case KeyName::Home: return Move(-static_cast<long>(line.cursor));
        case KeyName::End: return Move(static_cast<long>(line.text.size() - line.cursor));
        case KeyName::Delete: return Erase(line.cursor);
        case KeyName::Character: break;
        default: return Unplayed(key);
        }
        const auto character = static_cast<wchar_t>(key.character);
        if (key.modifiers & terminal_keys::kAlt) {
            if (key.modifiers == terminal_keys::kAlt && character >= L'0' && character <= L'9')
                return;   // a count, which none of the keys played here takes
            return Unplayed(key);
        }
        // Ctrl, Shift or Meta with a character (the keypad's): libedit is
        // handed the character alone.
        if (line_edits::IsTyped(character)) {
            line.text.insert(line.cursor++, 1, character);
            return;
        }
        switch (character) {
        case 0x7F: case Control('H'): return line.cursor > 0 ? Erase(--line.cursor) : void();
        case Control('A'): return Move(-static_cast<long>(line.cursor));
        case Control('E'): return Move(static_cast<long>(line.text.size() - line.cursor));
        case Control('B'): return Move(-1);
        case Control('F'): return Move(+1);
        case L'\t': line.text.insert(line.cursor++, 1, L'\t'); return;   // typed, as the editor binds it
        case L'\r': return Enter();
        default: return Unplayed(key);
        }
    }

    void Move(long by)
    {
        const long to = static_cast<long>(line.cursor) + by;
        line.cursor = static_cast<std::size_t>(std::clamp(to, 0L, static_cast<long>(line.text.size())));
    }

    void Erase(std::size_t at)
    {
        if (at < line.text.size())
            line.text.erase(at, 1);
    }

    void Unplayed(const terminal_keys::Key& key) { unplayed.push_back(key); }

    void Enter()
    {
        answers.push_back(line.text);
        edits.Answered(line.text);
        line = {};
        edits.StartLine();
    }
};
