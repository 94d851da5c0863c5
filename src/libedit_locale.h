// The locale libedit runs in. libedit measures and encodes what it draws by
// the character set of LC_CTYPE, which the program keeps at "C" (see
// posix_system.cpp): a UTF-8 one is taken for each call into libedit and put
// back after it.

#pragma once

#include <string>

namespace platform {

// LC_CTYPE set to a UTF-8 locale for as long as this lives: `name`, or the
// user's own where it is UTF-8, else the first of a few that systems have
// (a terminal whose locale nobody set, or a CP949 one). None may be found.
class Utf8CharacterSet
{
public:
    explicit Utf8CharacterSet(const std::string& name = {});
    ~Utf8CharacterSet();
    Utf8CharacterSet(const Utf8CharacterSet&) = delete;
    Utf8CharacterSet& operator=(const Utf8CharacterSet&) = delete;

    // The locale taken, as setlocale names it; empty for none.
    const std::string& Name() const { return m_name; }

private:
    bool Take(const char* candidate);

    std::string m_before = "C";
    std::string m_name;
};

}  // namespace platform
