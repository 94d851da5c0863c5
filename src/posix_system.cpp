// The system itself, and the system the POSIX layer calls now
// (posix_system.h).

#include "posix_system.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

// The character set of the user's locale; null where the system lacks the
// locale. Only LC_CTYPE is taken from the environment, and only for this:
// the C library goes on in the C locale, so numbers and the system's
// reasons for failures read as they always have.
const char* LocaleCodeset()
{
    static std::array<char, 64> codeset;
    if (setlocale(LC_CTYPE, "") == nullptr)
        return nullptr;
    std::snprintf(codeset.data(), codeset.size(), "%s", nl_langinfo(CODESET));
    setlocale(LC_CTYPE, "C");
    return codeset.data();
}

const char* Environment(const char* name)
{
    return std::getenv(name);
}

// The pointer to iconv's input, as this C library declares it: char** by
// POSIX, const char** in older systems (NetBSD up to 9). Whichever the
// declaration asks for is the one conversion that applies.
struct IconvInput
{
    char** in;
    operator char**() const { return in; }
    operator const char**() const { return const_cast<const char**>(in); }
};

std::size_t Iconv(iconv_t converter, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft)
{
    return ::iconv(converter, IconvInput{in}, inLeft, out, outLeft);
}

}  // namespace

PosixSystem RealSystem()
{
    return PosixSystem{::read,        ::write,       ::poll,         ::select, ::isatty,      ::fstat,
                       LocaleCodeset, Environment, ::iconv_open, Iconv,    ::iconv_close, OpenLineEditor};
}

namespace {

PosixSystem calls = RealSystem();   // the system, or a test's stand-in for it

}  // namespace

const PosixSystem& SystemCalls()
{
    return calls;
}

void ReplaceSystemCalls(const PosixSystem& system)
{
    calls = system;
}

}  // namespace platform
