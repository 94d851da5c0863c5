// The keys a person presses, on their way to libedit (libedit_keys.h).

#include "libedit_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "libedit_calls.h"
#include "libedit_line.h"
#include "libedit_signals.h"
#include "posix_descriptors.h"

namespace platform {
namespace {

constexpr wchar_t kFirstC1 = 0x80;
constexpr wchar_t kLastC1 = 0x9F;
constexpr wchar_t kEscape = 0x1B;

// What libedit is handed for `key`, one of its own: nothing for a key that
// is the program's or does nothing (see line_edits.cpp).
std::wstring Handed(const terminal_keys::Key& key)
{
    using terminal_keys::KeyName;
    const bool byWord = (key.modifiers & (terminal_keys::kCtrl | terminal_keys::kAlt | terminal_keys::kMeta)) != 0;
    switch (key.name) {
    case KeyName::Character: {
        const auto character = static_cast<wchar_t>(key.character);
        if (character >= kFirstC1 && character <= kLastC1)
            return {};   // the codes' own characters
        if (key.modifiers & terminal_keys::kAlt)
            return {kEscape, character};   // as libedit's emacs map has Alt
        return {character};
    }
    case KeyName::Left: return {byWord ? kWordLeft : kLeft};
    case KeyName::Right: return {byWord ? kWordRight : kRight};
    case KeyName::Home: return {kHome};
    case KeyName::End: return {kEnd};
    case KeyName::Delete: return {kDelete};
    case KeyName::Up: case KeyName::Down: case KeyName::PageUp: case KeyName::PageDown:
    case KeyName::Insert: case KeyName::Function: return {};
    }
    return {};
}

}  // namespace

int HandedKeys::Next(wchar_t* into)
{
    while (m_handed.empty()) {
        if (!m_drawing.ShowOn(m_terminal))
            throw std::bad_alloc();
        const bool resized = libedit_signals::Resized();
        const bool continued = libedit_signals::Continued();
        if (resized)
            LibeditCalls().el_resize(m_editor);
        if (resized || continued) {
            m_handed.push_back(kRedraw);
            break;
        }
        libedit_signals::KeepEditingSettings();
        unsigned char byte = 0;
        const ssize_t count = LibeditCalls().read(STDIN_FILENO, &byte, 1);
        if (count == 0)
            return 0;
        if (count < 0) {
            if (errno == EINTR)
                continue;   // a signal: a resize or a continue is seen to before the next read
            // A terminal set to non-blocking by whoever shares it says
            // "not now": the editor waits, as the streams do.
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(STDIN_FILENO, POLLIN))
                continue;
            return -1;
        }
        for (const char typed : m_terminal.Typed(byte)) {
            if (const auto key = m_keys.Feed(static_cast<unsigned char>(typed)))
                Take(*key);
        }
    }
    *into = m_handed.front();
    m_handed.erase(0, 1);
    return 1;
}

// What a key does, as the program's rules say, asked with the line as the
// keys before it left it.
void HandedKeys::Take(const terminal_keys::Key& key)
{
    const bool searching = m_edits.Searching();
    const line_edits::Response response = m_edits.Take(key, LineOf(m_editor));
    // A key that ends a search has the line drawn again first, after the
    // usual prompt, and then does what it does.
    if (searching && !m_edits.Searching() && response != line_edits::Response::Show)
        m_handed.push_back(kShow);
    switch (response) {
    case line_edits::Response::Hand: m_handed += Handed(key); break;
    case line_edits::Response::Show: m_handed.push_back(kShow); break;
    case line_edits::Response::Bell: m_handed.push_back(kBell); break;
    case line_edits::Response::Nothing: break;
    }
}

}  // namespace platform
