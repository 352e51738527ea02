#!/usr/bin/env bash
# Starts mired.exe under Wine in place of the Linux program, for the shared
# end-to-end steps (tests/e2e/lib.sh): the process that lib.sh started stays
# the one that owns the windows.
# WINE_LOCALE (with LOCPATH) names the locale Wine runs in, which the
# shared steps otherwise set to C.UTF-8.
if [ -n "${WINE_LOCALE:-}" ]; then
  export LANG=$WINE_LOCALE LC_ALL=$WINE_LOCALE
fi
exec "${WINE64:?}" "${MIRED_EXE:?}" "$@"
