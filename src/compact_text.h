// A text of bytes, owned, in 16 bytes: one of up to 15 bytes, as nearly
// every name and department is, is kept inside the object, and a longer one
// in an allocation of its own. A std::string takes 32 (24 with libc++); with
// two of these a record and its place in the list fit in one cache line, and
// a session of many records touches a third fewer pages of memory.

#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

class CompactText
{
public:
    CompactText() noexcept { MakeEmpty(); }

    // Room for a text of `length` bytes, cleared: it reads as empty until
    // Fill. Throws std::bad_alloc when room for a long text cannot be had.
    explicit CompactText(std::size_t length)
    {
        MakeEmpty();
        if (length > kInside) {
            auto outside = std::make_unique<char[]>(length + 1);   // zeroed, so it ends where it is filled
            Keep(outside.release());
        }
    }

    // Copies `text`, which holds no NUL byte, into room made for its length:
    // `text.size()` must be the length given when the text was made.
    void Fill(std::string_view text) noexcept
    {
        if (char* outside = Outside()) {
            std::memcpy(outside, text.data(), text.size());
            return;
        }
        std::memcpy(m_bytes.data(), text.data(), text.size());
        m_bytes[kInside] = static_cast<char>(kInside - text.size());
    }

    CompactText(CompactText&& other) noexcept : m_bytes(other.m_bytes) { other.MakeEmpty(); }
    CompactText& operator=(CompactText&& other) noexcept
    {
        std::swap(m_bytes, other.m_bytes);
        return *this;
    }
    ~CompactText() { std::unique_ptr<char[]> freed(Outside()); }   // a text kept outside, if any

    operator std::string_view() const noexcept
    {
        if (const char* outside = Outside())
            return outside;   // to its NUL
        return {m_bytes.data(), kInside - static_cast<std::size_t>(m_bytes[kInside])};
    }

private:
    // Inside, the text is followed by NUL bytes and the last byte counts the
    // bytes left free, so a text of 15 bytes ends with a 0 all the same.
    // Outside, the first bytes hold the pointer to it, and the last is
    // kOutside, which no count of free bytes can be.
    static constexpr std::size_t kInside = 15;
    static constexpr char kOutside = 0x7f;

    void MakeEmpty() noexcept
    {
        m_bytes.fill('\0');
        m_bytes[kInside] = static_cast<char>(kInside);
    }

    // Takes ownership of `text`.
    void Keep(char* text) noexcept
    {
        std::memcpy(m_bytes.data(), &text, sizeof text);
        m_bytes[kInside] = kOutside;
    }

    // The text kept outside, owned by this object; null when it is inside.
    char* Outside() const noexcept
    {
        if (m_bytes[kInside] != kOutside)
            return nullptr;
        char* text;
        std::memcpy(&text, m_bytes.data(), sizeof text);
        return text;
    }

    alignas(char*) std::array<char, kInside + 1> m_bytes;
};

static_assert(sizeof(CompactText) == 16);
