/*
 * Finds the code page of file names from the locale and reduces a path to one resolved name, using
 * POSIX locale calls and std::filesystem. The locale's codeset, or failing that the text of the
 * environment variables, goes through one mapping to 932 or 65001. No state is kept between calls.
 */
#include "components/path_name.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <langinfo.h>
#include <locale.h>

namespace {

// Case, '-' and '_' are dropped before comparing, so "Shift_JIS" and "shift-jis" both become
// "SHIFTJIS"; an empty or unknown codeset gives 65001.
int CodePageOfCodeset(const std::string& Codeset) {
    std::string Name;
    for (const char Ch : Codeset) {
        if (Ch != '-' && Ch != '_')
            Name += static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
    }
    if (Name == "SHIFTJIS" || Name == "SJIS" || Name == "CP932" || Name == "WINDOWS31J" ||
        Name == "MS932")
        return 932;
    return 65001;
}

} // namespace

int SystemCodePage() {
    // newlocale, not setlocale: a library must not change the process's
    // locale to find out. A locale that is not installed still names its
    // codeset in LC_ALL, LC_CTYPE or LANG.
    if (locale_t Locale = ::newlocale(LC_CTYPE_MASK, "", nullptr)) {
        const char* Codeset = ::nl_langinfo_l(CODESET, Locale);
        // Copied before freelocale, since the text may belong to the locale.
        const std::string Name = Codeset != nullptr ? Codeset : "";
        ::freelocale(Locale);
        return CodePageOfCodeset(Name);
    }
    for (const char* Variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* Value = std::getenv(Variable);
        // An empty variable counts as unset; the first non-empty one decides alone, so LC_ALL=C
        // hides LANG=ja_JP.SJIS.
        if (Value == nullptr || *Value == '\0')
            continue;
        const std::string Locale = Value;
        const std::size_t Dot = Locale.find('.');
        if (Dot == std::string::npos)
            return 65001;
        // "ja_JP.SJIS@x" has Dot 5 and '@' at 10, giving 4 characters, "SJIS"; without '@' the
        // count is huge and substr stops at the end.
        return CodePageOfCodeset(Locale.substr(Dot + 1, Locale.find('@', Dot) - Dot - 1));
    }
    return 65001;
}

bool ResolvePath(const std::string& Path, std::string& Resolved, std::string& ErrMsg) {
    namespace fs = std::filesystem;
    Resolved = Path;
    std::error_code Error;
    const fs::path Absolute = fs::absolute(fs::path(Path), Error);
    if (!Error) {
        Resolved = Absolute.lexically_normal().string();
        // Starts from Absolute, not the normalized text: ".." after a symbolic link means the
        // parent of the link's target, which lexical normalizing would lose.
        const fs::path Canonical = fs::weakly_canonical(Absolute, Error);
        if (!Error) {
            Resolved = Canonical.string();
            return true;
        }
    }
    ErrMsg = "cannot resolve " + Path + ": " + Error.message();
    return false;
}

std::string NameIdentity(const std::string& Resolved) {
    return Resolved;
}
