// The line editor's own rules: what undo puts back, what a cut takes and
// what Ctrl-Y pastes, the answers Up and Down call back, and Ctrl-R's
// search through them. Each is plain code, a line and its cursor in and a
// line and its cursor out, with no libedit and no terminal in it, so that a
// table can say what each rule does, as one says what each key is
// (src/terminal_keys.h).
//
// src/line_editor_libedit.cpp hands every key the person presses to
// `LineEdits::Take`, with the line as it stands, and does what it answers:
// hands the key to libedit, whose own functions type, erase and move (and
// say so here first, so that undo knows of them), puts the line given here
// in libedit's line, rings the bell, or nothing.
//
// Characters are wide, a code point each, as libedit holds them.

#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_keys.h"

namespace line_edits {

// A line and its cursor, which stands before text[cursor] (at the end when
// it is text.size()).
struct Line
{
    std::wstring text;
    std::size_t cursor = 0;

    bool operator==(const Line&) const = default;
};

// The line as libedit holds it, looked at rather than copied: a key that
// only types or moves costs nothing however long the line is.
struct LineView
{
    std::wstring_view text;
    std::size_t cursor = 0;
};

// Whether `character` is text: a blank or anything printable, not a control
// character (C0, DEL or C1).
bool IsTyped(wchar_t character);

// ---- Undo ------------------------------------------------------------------
// The line as it was before each change, newest last. A run of characters
// typed is one change (so a paste is undone whole); each other key that
// changes the line is one; a move changes nothing, but it ends a run.

class Undo
{
public:
    static constexpr std::size_t kSteps = 100;   // the oldest are forgotten

    // Before a key acts on `line`: `typing` for a character typed, which
    // goes on the run typed before it.
    void Before(LineView line, bool typing);

    // The line before the last change to `now`, which undo puts back and
    // forgets; nothing when there is none.
    std::optional<Line> Back(std::wstring_view now);

    void Clear();

private:
    std::vector<Line> m_steps;
    bool m_typing = false;   // the last key typed a character
};

// ---- Cut and paste ---------------------------------------------------------
// What each cutting key took, kept for Ctrl-Y: the keys cut as a shell's do
// (not libedit's Ctrl-U, which cuts the whole line, nor its Ctrl-W, which
// cuts back to the mark). Cuts in a row are kept together, the text cut
// backwards in front; a cut that takes nothing leaves what is kept as it
// was. What Backspace and Delete erase is never kept.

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

// ---- The answers of this run ------------------------------------------------
// Answers are kept in memory, oldest first, for Up, Down and Ctrl-R: never
// an empty one, nor one the same as the answer before it. Up and Down go
// from the answer shown; the line being typed, left for an earlier answer,
// is kept and comes back after the newest.

class History
{
public:
    static constexpr std::size_t kAnswers = 1000;   // then the oldest is forgotten

    // Keeps `answer` (without its line end); false if it is not kept.
    bool Add(std::wstring_view answer);

    std::size_t Size() const { return m_answers.size(); }
    const std::wstring& operator[](std::size_t at) const { return m_answers[at]; }

    // A new line is being typed: Up starts from the newest answer.
    void StartLine();

    // Up and Down from `line`: the answer before or after the one shown,
    // with the cursor at its end; nothing at either end.
    std::optional<Line> Earlier(LineView line);
    std::optional<Line> Later();

    // A search has shown answer `at`, in place of `typed`: Up and Down go on
    // from there.
    void Found(std::size_t at, const Line& typed);

private:
    std::deque<std::wstring> m_answers;
    std::size_t m_at = 0;   // the answer shown; m_answers.size() for the line being typed
    std::wstring m_typed;   // the line being typed, while an answer is shown
};

// ---- Searching earlier answers (Ctrl-R) --------------------------------------
// As in a shell: each character typed narrows the search to the newest
// earlier answer that holds what is typed so far, Ctrl-R goes on to older
// ones, Backspace takes the last of those steps back and Ctrl-G gives up.
// Any other key ends the search on the answer found, and then does what it
// does. The prompt shows what is searched for.

class Search
{
public:
    // Starts on `line`, over `answers`.
    void Start(LineView line, const History& answers);

    // What a key does while searching.
    enum class Outcome : unsigned char {
        Shows,    // the line shown changes: Shown()
        Nothing,  // nothing to take back
        GaveUp,   // Ctrl-G: the line before the search is back, in Shown()
        Ended,    // any other key: the search ends, and the key acts
    };
    Outcome Take(const terminal_keys::Key& key, const History& answers);

    bool Active() const { return m_active; }
    const Line& Shown() const { return m_shown; }
    const Line& Before() const { return m_before; }
    // The answer found, or nothing.
    std::optional<std::size_t> Found(const History& answers) const;

    // "(reverse-i-search)`what': ", failed when no answer has it.
    std::wstring Prompt() const;

private:
    void Find(std::size_t below, const History& answers);

    // One step, for Backspace to go back to: what was searched for then is
    // the start of what is searched for now, and the line shown the answer
    // it names, so a step is a few numbers however long the answers.
    struct Step
    {
        std::size_t pattern;   // its length
        std::size_t match;
        bool failed;
        std::size_t cursor;    // in the line shown
    };

    bool m_active = false;
    std::wstring m_pattern;      // what is searched for
    std::vector<Step> m_steps;   // the search before each character typed and each Ctrl-R
    bool m_failed = false;       // no answer has it
    std::size_t m_match = 0;     // the answer shown; the answers' count for none
    Line m_before;               // the line before the search
    Line m_shown;
};

// ---- Keys --------------------------------------------------------------------
// Which key does what: libedit's own functions for most, the rules above
// for the keys of the program's own.

// What the editor is to do with a key.
enum class Response : unsigned char {
    Hand,     // hand it to libedit, whose function acts
    Show,     // put Shown() in the line
    Bell,     // nothing can be done: ring the bell, as libedit's keys do
    Nothing,
};

class LineEdits
{
public:
    // A new line is read: undo, the mark, Ctrl-X, a search and a count
    // start afresh; what is kept for Ctrl-Y and the answers stay.
    void StartLine();

    // What `key` does to `line`, the line as the keys before it left it.
    Response Take(const terminal_keys::Key& key, LineView line);

    // The line Response::Show puts in place; after a key that ended a
    // search, the line it showed last until the key itself shows another.
    const Line& Shown() const { return m_shown; }

    // An answer handed over (Enter), kept for Up, Down and Ctrl-R; false
    // if it is not kept (empty, or the same as the one before).
    bool Answered(std::wstring_view answer);

    bool Searching() const { return m_search.Active(); }
    std::wstring SearchPrompt() const { return m_search.Prompt(); }

    // What Ctrl-Y pastes.
    const std::wstring& Kept() const { return m_cuts.Kept(); }
    const History& Answers() const { return m_history; }

private:
    Response Command(const terminal_keys::Key& key, LineView line);
    Response Show(std::optional<Line> line);

    Undo m_undo;
    Cuts m_cuts;
    History m_history;
    Search m_search;
    Line m_shown;
    bool m_controlX = false;    // Ctrl-X was the last key
    std::size_t m_mark = 0;     // set by Ctrl-Space; the start of the line until then
    std::size_t m_count = 0;    // typed with Alt and digits, for the key after them
    bool m_counting = false;
};

}  // namespace line_edits
