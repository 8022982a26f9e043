#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Lumora
# needs; with --bench, also what bench/run.sh uses.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config nlohmann-json3-dev libx11-dev
  libgtk-4-dev libwebkitgtk-6.0-dev libasio-dev libsqlite3-dev
  libsoup-3.0-dev libssl-dev libcurl4-openssl-dev libbrotli-dev
  libgtest-dev libgmock-dev
  ca-certificates
  # icons and Windows resources
  librsvg2-bin imagemagick icnsutils icoutils binutils-mingw-w64-x86-64
  # running and testing in a real window
  xvfb xauth openbox xdotool x11-utils x11-apps dbus dbus-x11 at-spi2-core python3-gi
  # the X clipboard for paste tests
  xclip
  # microphones and cameras through PulseAudio for the engine's GStreamer;
  # the tests' own sound server with a sine source
  gstreamer1.0-pulseaudio pulseaudio pulseaudio-utils
  # spell-checking in pages: the engine's Enchant with its Hunspell provider,
  # and the dictionary the tests type against
  libenchant-2-2 hunspell-en-us
  # loopback servers, proxies, namespaces
  openssl iproute2 tinyproxy dante-server
  # the page in a real browser
  chromium nodejs
  # the shell's translations: xgettext and msgfmt, and the locales the
  # window tests read them in
  gettext locales
  # packaging checks
  desktop-file-utils appstream lintian dpkg-dev file
  # fuzzing the probe's parsers: clang's libFuzzer and sanitizers, and the symbolizer for their reports
  clang libclang-rt-14-dev llvm
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(ninja-build valgrind curl gnuplot-nox python3 epiphany-browser)
fi

if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# German and French, compiled for the C library (as a desktop's installer
# does for its user's language), for the tests of the shell's translations.
for locale in de_DE fr_FR; do
  locale -a | grep -qx "${locale}.utf8" || $sudo localedef -i "$locale" -c -f UTF-8 "${locale}.UTF-8"
done
# Node's own builds ship npm inside the nodejs package; Debian's split it out.
command -v npm >/dev/null || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends npm
