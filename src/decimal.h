// Numbers as decimal digits, written right to left two digits a step: half
// the divisions of one digit at a time, and none of the general machinery
// of std::to_chars. The program prints a few numbers on every line it
// writes, so this is on its busiest path.

#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace decimal {

// "00" to "99", each pair of digits in two bytes.
inline constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t value = 0; value < 100; ++value) {
        pairs[2 * value] = static_cast<char>('0' + value / 10);
        pairs[2 * value + 1] = static_cast<char>('0' + value % 10);
    }
    return pairs;
}();

// 10 to the power of its place, 10^19 the last that 64 bits hold.
inline constexpr auto kPowersOf10 = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t at = 1; at < powers.size(); ++at)
        powers[at] = powers[at - 1] * 10;
    return powers;
}();

// The decimal digits of `value`: at least one. Most numbers in a session
// are short. A longer one's binary length times log10(2) (1233 / 4096) is
// its digits or one less, and one comparison tells which.
template <typename Unsigned>
constexpr std::size_t CountDigits(Unsigned value)
{
    if (value < 10)
        return 1;
    if (value < 100)
        return 2;
    const std::size_t guess = static_cast<std::size_t>(std::bit_width(value)) * 1233 >> 12;
    return value >= kPowersOf10[guess] ? guess + 1 : guess;
}

// Writes the digits of `value` so that the last one is just before `end`:
// four a step while there are more, in two pairs whose divisions do not
// wait on each other.
template <typename Unsigned>
void WriteDigits(Unsigned value, char* end)
{
    for (; value >= 10000; value /= 10000) {
        const auto four = static_cast<std::uint32_t>(value % 10000);
        end -= 4;
        std::memcpy(end, &kDigitPairs[four / 100 * 2], 2);
        std::memcpy(end + 2, &kDigitPairs[four % 100 * 2], 2);
    }
    if (value >= 100) {
        end -= 2;
        std::memcpy(end, &kDigitPairs[value % 100 * 2], 2);
        value /= 100;
    }
    if (value >= 10)
        std::memcpy(end - 2, &kDigitPairs[value * 2], 2);
    else
        end[-1] = static_cast<char>('0' + value);
}

// A number as its sign and its digits, measured before it is written; the
// magnitude of INT_MIN fits the unsigned type.
template <typename Number>
class Decimal
{
public:
    // The most bytes a number of this type takes: every digit and a sign.
    static constexpr std::size_t kWidest = std::numeric_limits<Number>::digits10 + 2;

    constexpr explicit Decimal(Number number)
    {
        if constexpr (std::is_signed_v<Number>) {
            m_negative = number < 0;
            m_magnitude = m_negative ? Unsigned{0} - static_cast<Unsigned>(number) : static_cast<Unsigned>(number);
        } else {
            m_magnitude = number;
        }
        m_size = (m_negative ? 1 : 0) + CountDigits(m_magnitude);
    }

    constexpr std::size_t size() const { return m_size; }

    // Writes the size() bytes at `at`.
    void Write(char* at) const
    {
        if (m_negative)
            *at = '-';
        WriteDigits(m_magnitude, at + m_size);
    }

private:
    using Unsigned = std::make_unsigned_t<Number>;
    Unsigned m_magnitude = 0;
    bool m_negative = false;
    std::size_t m_size = 0;
};

}  // namespace decimal
