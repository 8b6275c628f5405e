#!/usr/bin/env bash
# Runs a command under an X server of its own (800 x 600 unless XRUN_SCREEN says otherwise);
# the server takes a free display number itself, so runs side by side never collide.
set -uo pipefail
fifo="$(mktemp -u)"
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "${XRUN_SCREEN:-800x600x24}" +extension GLX -nolisten tcp \
    3>"$fifo" >/dev/null 2>&1 &
xpid=$!
read -r -t 30 number <"$fifo"
rm -f "$fifo"
if [ -z "${number:-}" ]; then
    echo "xrun: the X server did not start"
    kill "$xpid" 2>/dev/null
    exit 1
fi
export DISPLAY=":$number"
"$@"
rc=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
exit $rc
