#include "components/path_name.h"

#include <filesystem>
#include <system_error>

#include "components/utf16.h"

// Mired hands every file name to the file layer as UTF-8, which it widens to
// UTF-16 for the system; the ANSI code page (GetACP) never applies to them.
// Taking 932 there would read a UTF-8 byte as the lead of a double-byte
// character and put the backup of a save in a Japanese-named folder beside
// the wrong name.
int SystemCodePage() {
    return 65001;
}

bool ResolvePath(const std::string& Path, std::string& Resolved, std::string& ErrMsg) {
    namespace fs = std::filesystem;
    Resolved = Path;
    std::wstring Wide;
    if (!Widen(Path, Wide)) {
        ErrMsg = "cannot resolve " + Path + ": the name is no UTF-8";
        return false;
    }
    std::error_code Error;
    const fs::path Absolute = fs::absolute(fs::path(Wide), Error);
    std::string Text;
    if (!Error) {
        if (Narrow(Absolute.lexically_normal().wstring(), Text))
            Resolved = Text;
        const fs::path Canonical = fs::weakly_canonical(Absolute, Error);
        if (!Error && Narrow(Canonical.wstring(), Text)) {
            Resolved = Text;
            return true;
        }
    }
    ErrMsg = "cannot resolve " + Path + ": " +
             (Error ? Error.message() : std::string("the name is no UTF-16"));
    return false;
}
