// The locale libedit runs in (libedit_locale.h).

#include "libedit_locale.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include "libedit_calls.h"

namespace platform {

Utf8CharacterSet::Utf8CharacterSet(const std::string& name)
{
    // With a null pointer setlocale only tells the locale. A later call may overwrite its string,
    // so it is copied before Take.
    if (const char* current = LibeditCalls().setlocale(LC_CTYPE, nullptr))
        m_before = current;
    if (!name.empty()) {
        Take(name.c_str());
        return;
    }
    for (const char* candidate : {"", "C.UTF-8", "C.utf8", "UTF-8", "en_US.UTF-8"}) {
        if (Take(candidate))
            return;
    }
}

Utf8CharacterSet::~Utf8CharacterSet()
{
    LibeditCalls().setlocale(LC_CTYPE, m_before.c_str());
}

bool Utf8CharacterSet::Take(const char* candidate)
{
    // nl_langinfo answers for the locale in force, so the candidate is set before it is judged;
    // one refused for its codeset stays set until the next Take or the destructor.
    const char* taken = LibeditCalls().setlocale(LC_CTYPE, candidate);
    const char* codeset = taken ? nl_langinfo(CODESET) : nullptr;
    if (codeset == nullptr || (strcasecmp(codeset, "UTF-8") != 0 && strcasecmp(codeset, "UTF8") != 0))
        return false;
    m_name = taken;
    return true;
}

}  // namespace platform
