#!/usr/bin/env bash
# Runs a test program on a private X server (Xvfb) with the openbox window
# manager: what only a real window manager shows (stacking, focus, workspaces,
# full screen, frames). Exits 77 (skipped) when Xvfb or openbox is missing.
#
# QUIL_X11_SCREENS=2 gives the server two screens, 1920x1080 and 1280x720,
# each with its own openbox, for what depends on the screen a window is on.
# They are two X screens rather than one screen split into monitors: Qt lists
# each as a QScreen, while this Qt reads neither RandR monitors nor Xvfb's
# Xinerama heads (which Xvfb stacks at the same origin anyway). The program
# sees the variable too, and can insist on the screens it was promised.
set -euo pipefail
command -v xvfb-run >/dev/null && command -v openbox >/dev/null || { echo "Xvfb or openbox missing"; exit 77; }
export QT_QPA_PLATFORM=xcb
# No window test draws with OpenGL, and Mesa's software GLX driver keeps an
# allocation for the process's life that the leak check cannot attribute.
export QT_XCB_GL_INTEGRATION=none
case "${QUIL_X11_SCREENS:-1}" in
    1) screens="-screen 0 1280x800x24" ;;
    2) screens="-screen 0 1920x1080x24 -screen 1 1280x720x24" ;;
    *) echo "QUIL_X11_SCREENS must be 1 or 2"; exit 2 ;;
esac
export QUIL_X11_SCREENS="${QUIL_X11_SCREENS:-1}"
# openbox announces itself on the root window before it has adopted the windows
# already there, and a window mapped in between can be left unmanaged for good.
# So the test starts only once every openbox runs its startup command, which it
# does when it is ready for new windows (the deadline only bounds a broken start).
exec xvfb-run -a -s "$screens" bash -c '
    ready=$(mktemp -u); mkfifo "$ready"; exec 3<>"$ready"
    wms=()
    for ((n = 0; n < QUIL_X11_SCREENS; n++)); do
        DISPLAY=${DISPLAY%.*}.$n openbox --sm-disable --startup "sh -c \"echo >$ready\"" >/dev/null 2>&1 & wms+=($!)
    done
    for wm in "${wms[@]}"; do
        read -r -t 300 -u 3 || { echo "openbox did not start"; rm -f "$ready"; kill "${wms[@]}"; exit 1; }
    done
    rm -f "$ready"
    "$@"; rc=$?; kill "${wms[@]}"; exit $rc' run-on-x11 "$@"
