#!/usr/bin/env bash
# Screenshots of the Sales Station as a customer and the staff see it, at
# 1280x720 and at 1920x1080: the normal layout with a customer's movie, the
# customer display on the second screen (inviting, then playing), the kiosk layout idle and playing,
# and the search, e-mail and trim sheets.
#
#   scripts/sales-screenshots.sh [build folder] [output folder]
#
# The build folder is build/release or build/test when none is given; the
# PNGs go to the output folder (default: shots). The app runs on a private X
# server with two screens of the same size, openbox on each, a private session
# bus for each run, private settings and folders, and the virtual camera. A customer "K42"
# with two short movies made by ffmpeg waits in today's day folder; codes are
# typed as a keyboard-wedge scanner types them (quickly, then Return). The
# internet check's probes are off and the upload account is checked on
# loopback, so a run reaches nothing beyond this machine.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
out=${2:-shots}
if [ -z "$build" ]; then
    for candidate in "$here/build/release" "$here/build/test"; do
        [ -x "$candidate/App/QuilVideo" ] && { build=$candidate; break; }
    done
fi
app=$build/App/QuilVideo
[ -x "$app" ] || { echo "no QuilVideo in '${build:-build/release or build/test}'"; exit 2; }
for tool in Xvfb openbox xdotool ffmpeg dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# -- The customer's movies -----------------------------------------------------
masters=$work/Masters
mkdir -p "$masters" "$work/Content" "$work/WebUpload" "$work/ToBeBurned" "$work/Shared"
movie() { # file, video source
    ffmpeg -v error -y -f lavfi -i "$2" -f lavfi -i "sine=frequency=440:duration=6" \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$1"
    ffmpeg -v error -y -ss 1 -i "$1" -frames:v 1 -vf scale=320:-2 "$1.jpg"
}
# The working day may begin a few hours after midnight: both names are given the movies.
for day in $(date +%Y%m%d) $(date -d '-2 hours' +%Y%m%d) $(date -d '-4 hours' +%Y%m%d); do
    [ -d "$masters/$day" ] && continue
    mkdir -p "$masters/$day"
    movie "$masters/$day/K42_m001.mp4" "testsrc2=size=1280x720:rate=30:duration=6"
    movie "$masters/$day/K42_m002.mp4" "smptehdbars=size=1280x720:rate=30:duration=6"
done

# -- Helpers -------------------------------------------------------------------
deadline() { echo $(( $(date +%s) + $1 )); }

# Waits until a visible window whose name starts with $1 exists; echoes its id.
wait_window() {
    local until; until=$(deadline "${2:-60}")
    while [ "$(date +%s)" -lt "$until" ]; do
        local id; id=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | tail -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    echo "no window '$1'" >&2; return 1
}

wait_log() { # text, seconds
    local until; until=$(deadline "${2:-60}")
    while [ "$(date +%s)" -lt "$until" ]; do
        grep -qF "$1" "$work/app.log" 2>/dev/null && return 0
        sleep 0.2
    done
    echo "no log line '$1'" >&2; return 1
}

wait_gone() {
    local until; until=$(deadline "${2:-60}")
    while [ "$(date +%s)" -lt "$until" ]; do
        xdotool search --onlyvisible --name "^$1" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    echo "window '$1' stayed" >&2; return 1
}

# A still picture has no event to wait for: the frames of a playing movie and
# the window manager's last redraw are given a moment.
settle() { sleep "${1:-1.5}"; }

shot() { # name, screen
    ffmpeg -v error -y -f x11grab -video_size "$size" -i "$display.$2" -frames:v 1 "$out/$1-$size.png"
    echo "  $1-$size.png"
}

# Clicks at a point given as fractions of a window's width and height, or as
# pixels from its right and bottom edges when negative.
click_in() { # window, x, y
    eval "$(xdotool getwindowgeometry --shell "$1")"
    local x=$2 y=$3
    [ "$x" -lt 0 ] && x=$((WIDTH + x))
    [ "$y" -lt 0 ] && y=$((HEIGHT + y))
    # Relative to the window itself: the position getwindowgeometry reports
    # counts the window manager's frame in, and a click from it lands too low.
    xdotool mousemove --window "$1" "$x" "$y" click 1
}

scan() { # code, as a wedge scanner types it
    xdotool type --delay 15 "$1"
    xdotool key Return
}

start_app() { # extra settings...
    # A session bus of its own for each run: nothing of one run answers the next.
    dbus-daemon --session --fork --print-address=1 --print-pid=1 >"$work/bus"
    local bus_address; bus_address=$(sed -n 1p "$work/bus")
    bus_pid=$(sed -n 2p "$work/bus")
    HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
    XDG_STATE_HOME=$work/home/state XDG_CACHE_HOME=$work/home/cache QUIL_SHARED_FOLDER=$work/Shared \
    DBUS_SESSION_BUS_ADDRESS=$bus_address ASAN_OPTIONS=detect_leaks=0 \
        "$app" -debugVirtualCapture YES -prefStartupMode 2 \
        -prefNetworkCheckCaptiveHost "" -prefNetworkCheckHTTPSHost "" -prefNetworkCheckDirectIP "" \
        -prefNetworkCheckDNSHost "" -prefRQ7UploadBaseURL http://127.0.0.1:9/ \
        -prefOriginalVideosFolder "$masters" -prefMasterDvdFolderFolder "$work/Content" \
        -prefForWebUploadFolder "$work/WebUpload" -prefToBeBurnedFolder "$work/ToBeBurned" "$@" \
        >"$work/app.log" 2>&1 &
    app_pid=$!
}

stop_app() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    kill "$bus_pid" 2>/dev/null || true
}

# -- One screen size -----------------------------------------------------------
shoot() { # size
    size=$1
    echo "== $size"
    # The server picks a free display number and writes it once it is ready.
    : >"$work/display"
    Xvfb -displayfd 5 -screen 0 "${size}x24" -screen 1 "${size}x24" -nolisten tcp 5>"$work/display" >/dev/null 2>&1 &
    pids+=($!)
    local until; until=$(deadline 30)
    until [ -s "$work/display" ]; do
        [ "$(date +%s)" -lt "$until" ] || { echo "Xvfb did not start"; return 1; }
        sleep 0.1
    done
    display=:$(head -1 "$work/display")
    # openbox on each screen, ready once it runs its startup command.
    local ready; ready=$(mktemp -u); mkfifo "$ready"; exec 3<>"$ready"
    for n in 0 1; do
        DISPLAY=$display.$n openbox --sm-disable --startup "sh -c \"echo >$ready\"" >/dev/null 2>&1 &
        pids+=($!)
    done
    read -r -t 60 -u 3 && read -r -t 60 -u 3 || { echo "openbox did not start"; return 1; }
    exec 3<&-; rm -f "$ready"
    export DISPLAY=$display.0 QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none

    # Normal layout: the search comes up first; a scan finds K42 and plays the first movie.
    start_app -prefRunSalesWindowInKioskMode '<false/>' -prefSalesShowCustomerWindowOnExternalScreen YES \
        -prefPromptForEmail YES -prefDoAllowMovieToBeEdited YES -prefMustConfirmEmail YES
    wait_window "Find Customer" 150 >/dev/null
    settle
    xdotool type --delay 15 "K42"
    settle 0.5
    shot search 0
    DISPLAY=$display.1 shot customer-display-idle 1
    xdotool key Return
    wait_gone "Find Customer"
    local main; main=$(wait_window "QuilVideo Sales Station")
    settle 2
    shot normal 0
    DISPLAY=$display.1 shot customer-display-playing 1
    # Purchase, the rightmost button of the bar above the version footer: the e-mail sheet.
    click_in "$main" -70 -47
    wait_window "Customer Email" >/dev/null
    settle
    shot email 0
    # Cancel starts no purchase.
    # The sheet holds the keyboard focus.
    xdotool key Escape
    wait_gone "Customer Email"
    stop_app

    # Without the e-mail step a purchase goes straight to the trim sheet.
    start_app -prefRunSalesWindowInKioskMode '<false/>' -prefPromptForEmail NO -prefDoAllowMovieToBeEdited YES
    wait_window "Find Customer" 150 >/dev/null
    settle
    scan K42
    wait_gone "Find Customer"
    main=$(wait_window "QuilVideo Sales Station")
    settle
    click_in "$main" -70 -47
    wait_window "Trim Movie" >/dev/null
    settle 2
    shot trim 0
    stop_app

    # Kiosk layout, with all three buttons, on the last screen: idle, then a scan plays the movie.
    start_app -prefShowMakeMovieButton YES -prefShowFindMovieButton YES
    # The kiosk window sits on the other X screen, where xdotool does not see
    # it as visible: its log line tells when it covers the screen.
    wait_log "kiosk full screen ON" 150
    settle 3
    DISPLAY=$display.1 shot kiosk-idle 1
    scan K42
    settle 3
    DISPLAY=$display.1 shot kiosk-playing 1
    stop_app

    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    pids=()
}

shoot 1280x720
shoot 1920x1080
echo "screenshots in $out"
