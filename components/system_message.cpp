/*
 * Copies strerror's text at once, since a later call may overwrite it.
 */
#include "components/system_message.h"

#include <cstring>

std::string SystemMessage(int Errno) {
    return std::strerror(Errno);
}
