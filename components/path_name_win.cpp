#include "components/path_name.h"

// Mired hands every file name to the file layer as UTF-8, which it widens to
// UTF-16 for the system; the ANSI code page (GetACP) never applies to them.
// Taking 932 there would read a UTF-8 byte as the lead of a double-byte
// character and put the backup of a save in a Japanese-named folder beside
// the wrong name.
int SystemCodePage() {
    return 65001;
}
