// The CP949 bytes of a UTF-8 text of ASCII and Hangul syllables, for tests
// that hand the streams the program's bytes or expect them back: a literal
// is UTF-8 whatever the compiler, so the text is converted by the program's
// own converter (src/cp949.h), which cp949_text_test.cpp holds to iconv.

#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "cp949.h"

inline std::string Cp949Of(std::string_view utf8)
{
    std::string bytes(utf8.size(), '\0');
    const std::size_t size = cp949::ToCp949(utf8, bytes.data());
    if (size == cp949::kNotConvertible)
        throw std::invalid_argument("not ASCII and Hangul syllables alone: " + std::string(utf8));
    bytes.resize(size);
    return bytes;
}
