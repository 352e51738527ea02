/*
 * Ignores SIGPIPE process-wide, on systems that define it.
 */
#include "components/broken_pipe.h"

#include <csignal>

void IgnoreBrokenPipe() noexcept {
#ifdef SIGPIPE
    // An ignored signal stays ignored across exec.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}
