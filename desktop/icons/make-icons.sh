#!/usr/bin/env bash
# Renders every icon and the page logo from desktop/icons/master.svg.
#
# The outputs are committed, so building Lumora never needs these tools; run this
# script again after changing the master and commit what it writes:
#   desktop/icons/{32x32,48x48,128x128,128x128@2x,256x256}.png   RGBA, for packaging
#   desktop/icons/icon.ico    32, 16, 24, 48, 64, 256 px, PNG-stored, in that order
#   desktop/icons/icon.icns   16 to 512 px, for macOS bundles
#   src/assets/logo.png       256 x 256 RGB without alpha, for the local shell page
#
# Tools (Debian packages): rsvg-convert (librsvg2-bin), convert (imagemagick),
# png2icns (icnsutils), icotool (icoutils).
set -euo pipefail

icons_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(cd "$icons_dir/../.." && pwd)
master=$icons_dir/master.svg
logo=$repo_dir/src/assets/logo.png

for tool in rsvg-convert convert png2icns icotool; do
  command -v "$tool" >/dev/null || {
    echo "make-icons.sh: $tool is missing (apt-get install librsvg2-bin imagemagick icnsutils icoutils)" >&2
    exit 1
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Without these the PNGs carry creation times and the outputs would change on every run.
no_metadata=(-strip -define png:exclude-chunks=date,time,tEXt,zTXt,iTXt)

# render SIZE: the master at SIZE x SIZE, 8-bit RGBA (PNG colour type 6), in $work.
render() {
  rsvg-convert --width="$1" --height="$1" --format=png "$master" --output="$work/raw-$1.png"
  convert "$work/raw-$1.png" "${no_metadata[@]}" -interlace none "PNG32:$work/$1.png"
}

for size in 16 24 32 48 64 128 256 512; do
  render "$size"
done

cp "$work/32.png" "$icons_dir/32x32.png"
cp "$work/48.png" "$icons_dir/48x48.png"
cp "$work/128.png" "$icons_dir/128x128.png"
cp "$work/256.png" "$icons_dir/128x128@2x.png"
cp "$work/256.png" "$icons_dir/256x256.png"

# Windows takes the first image of the group as the window icon, so 32 px leads;
# -r stores each image as the PNG itself instead of a bitmap.
icotool --create --output="$icons_dir/icon.ico" \
  -r "$work/32.png" -r "$work/16.png" -r "$work/24.png" \
  -r "$work/48.png" -r "$work/64.png" -r "$work/256.png"

png2icns "$icons_dir/icon.icns" \
  "$work/16.png" "$work/32.png" "$work/48.png" "$work/128.png" "$work/256.png" "$work/512.png" >/dev/null

# The page shows the logo on its dark card; flattening on the tile's own colour keeps
# the rounded corners invisible there, and the page asks for RGB without alpha.
mkdir -p "$(dirname "$logo")"
convert "$work/256.png" -background '#0a0a0a' -alpha remove -alpha off \
  "${no_metadata[@]}" -interlace none "PNG24:$logo"

echo "make-icons.sh: wrote the icons in $icons_dir and $logo"
