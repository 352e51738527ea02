#include "components/path_name.h"

#include <windows.h>

int SystemCodePage() {
    return static_cast<int>(::GetACP());
}
