#!/usr/bin/env bash
# Installs every Debian package that QuilVideo's build, tests, benchmarks and the
# app itself need. Idempotent: when everything is present no apt call is made.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config
  # Qt 6 and coroutines
  qt6-base-dev qt6-base-private-dev qt6-svg-dev libgl-dev qcoro-qt6-dev
  # the movie player's OpenGL view (QOpenGLWidget)
  libqt6opengl6-dev
  # dates
  libicu-dev
  # media: FFmpeg libraries and program, capture, playback
  libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libswresample-dev
  libavdevice-dev libavutil-dev ffmpeg libudev-dev libpulse-dev libmpv-dev
  # network, files, secrets
  libcurl4-openssl-dev libplist-dev libexiv2-dev libssl-dev
  libnl-3-dev libnl-route-3-dev libnl-genl-3-dev libsecret-1-dev
  # system log, windows, icons, bus
  libsystemd-dev libxcb1-dev libxcb-ewmh-dev adwaita-icon-theme dbus dbus-bin
  # a real X server with a window manager, for window tests and the start-up benchmark
  xvfb xauth openbox
  # a system tray on that X server, for the tests that quit with the tray icon shown
  trayer
  # driving the running application from outside (clicks, keys) when trying it as a user would
  xdotool
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libspdlog-dev hyperfine
  # the upload tests make their own test CA; the upload benchmark's reference is the curl program
  openssl curl
  # a desktop keyring (Secret Service) the credential tests run on their own session bus
  gnome-keyring
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The shared folder the photo system and QuilVideo exchange files in.
if [ ! -d /home/Shared ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo mkdir -p /home/Shared
  $sudo chmod 1777 /home/Shared
fi
