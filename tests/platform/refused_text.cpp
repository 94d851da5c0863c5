// A text the program cannot print stops the build: each case is compiled
// by a CTest test that expects the compiler to fail, naming the reason.
// Case 0 compiles, so the failures are the texts' own.

#include "cp949.h"

#if REFUSED_TEXT == 0
constexpr cp949::Text kText("가힣 abc");
#elif REFUSED_TEXT == 1
constexpr cp949::Text kText("온도 20°");   // a symbol
#elif REFUSED_TEXT == 2
constexpr cp949::Text kText("가\xEA\xB0");   // a syllable cut short
#endif

const char* Text()
{
    return kText.c_str();
}
