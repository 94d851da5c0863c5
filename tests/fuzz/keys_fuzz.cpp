// The key reader and the sequence filter (src/terminal_keys.h) under
// libFuzzer: any bytes at all, as a terminal might send them, checked for
// what must hold whatever they are, not only for a crash:
//
// - every character key read is a code point: no surrogate, none beyond
//   U+10FFFF;
// - the filter that takes sequences out of a line the terminal edited gives
//   the same text however the bytes are cut in two;
// - what the filter keeps holds no ESC.
//
// A property that does not hold aborts, and libFuzzer keeps the input.
// tests/fuzz/plain.sh builds and runs it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "terminal_keys.h"

namespace {

void Check(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", property);
        std::abort();
    }
}

// What the filter keeps of `bytes` read in two pieces, cut at `cut`.
std::string Filtered(std::string_view bytes, std::size_t cut)
{
    terminal_keys::SequenceFilter filter;
    std::string kept;
    for (std::string piece : {std::string(bytes.substr(0, cut)), std::string(bytes.substr(cut))})
        kept.append(piece.data(), filter.Strip(piece.data(), piece.size()));
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    terminal_keys::KeyReader reader;
    for (char byte : bytes) {
        const auto key = reader.Feed(static_cast<unsigned char>(byte));
        if (!key)
            continue;
        if (key->name == terminal_keys::KeyName::Character)
            Check(key->character <= 0x10FFFF && !(key->character >= 0xD800 && key->character <= 0xDFFF),
                  "every character key is a code point");
        else if (key->name == terminal_keys::KeyName::Function)
            Check(key->number >= 1 && key->number <= 20, "a function key is F1 to F20");
    }

    const std::string whole = Filtered(bytes, size);
    Check(whole.find('\x1b') == std::string::npos, "a filtered line holds no ESC");
    for (std::size_t cut = 0; cut < size; ++cut)
        Check(Filtered(bytes, cut) == whole, "the filter gives the same text however the bytes are cut in two");
    return 0;
}
