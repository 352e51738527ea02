#!/usr/bin/env bash
# Starts mired.exe under Wine in place of the Linux program, for the shared
# end-to-end steps (tests/e2e/lib.sh): the process that lib.sh started stays
# the one that owns the windows.
exec "${WINE64:?}" "${MIRED_EXE:?}" "$@"
