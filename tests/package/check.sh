#!/usr/bin/env bash
# Builds the Debian package from the build folder given (default: build) and checks what it holds:
# the programs, the launcher entry and the metainfo where the desktop looks for them, both valid,
# and the icons of every size, each a PNG of its size; and the bundle icons made beside them.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
id=com.quillbin.desktop

fail() { echo "package check: $*" >&2; exit 1; }

# Width and height of a PNG, from its header.
png_size() {
  [[ $(head -c 8 "$1" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$1 is not a PNG"
  local bytes
  read -r -a bytes <<<"$(od -An -tu1 -j16 -N8 "$1")"
  echo "$(((bytes[0] << 24) + (bytes[1] << 16) + (bytes[2] << 8) + bytes[3]))x$(((bytes[4] << 24) + (bytes[5] << 16) + (bytes[6] << 8) + bytes[7]))"
}

echo "== The bundle icons"
[[ $(png_size "$build/icons/32x32.png") == 32x32 ]] || fail "32x32.png is not 32 x 32"
[[ $(png_size "$build/icons/128x128.png") == 128x128 ]] || fail "128x128.png is not 128 x 128"
[[ $(png_size "$build/icons/128x128@2x.png") == 256x256 ]] || fail "128x128@2x.png is not 256 x 256"
ico_sizes=$(icotool -l "$build/icons/icon.ico" | sed -E 's/.*--width=([0-9]+) --height=([0-9]+).*/\1x\2/' | tr '\n' ' ')
[[ $ico_sizes == "16x16 24x24 32x32 48x48 64x64 128x128 256x256 " ]] || fail "icon.ico holds $ico_sizes"
icns_sizes=$(icns2png -l "$build/icons/icon.icns" | grep -oE '[0-9]+x[0-9]+ 32-bit icon' | cut -d' ' -f1 | tr '\n' ' ')
[[ $icns_sizes == "16x16 32x32 128x128 256x256 512x512 " ]] || fail "icon.icns holds $icns_sizes"

echo "== The package"
rm -rf "$build/package"
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null
deb=$(ls "$build"/package/lumicrate_*_amd64.deb)
[[ $(basename "$deb") == lumicrate_1.1.0_amd64.deb ]] || fail "the package is named $(basename "$deb")"
info=$(dpkg-deb -I "$deb")
for field in "Package: lumicrate" "Version: 1.1.0" "Architecture: amd64" "libwebkit2gtk-4.1-0" "libgtk-3-0" "libsqlite3-0"; do
  grep -q "$field" <<<"$info" || fail "the control data lacks \"$field\""
done
listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(./usr/bin/lumicrate ./usr/bin/lumicrate-cmd
          "./usr/share/applications/$id.desktop" "./usr/share/metainfo/$id.metainfo.xml"
          "./usr/share/icons/hicolor/scalable/apps/$id.svg")
for size in 16 24 32 48 64 128 256 512; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$listing" || fail "the package lacks $path"
done

echo "== What it installs"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for size in 16 24 32 48 64 128 256 512; do
  got=$(png_size "$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [[ $got == "${size}x${size}" ]] || fail "the ${size}x${size} icon is $got"
done
desktop-file-validate "$root/usr/share/applications/$id.desktop"
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "the launcher names another icon"
grep -qx "Exec=lumicrate" "$root/usr/share/applications/$id.desktop" || fail "the launcher runs another program"
# GTK names the window's class after the program: "lumicrate", "Lumicrate".
grep -qx "StartupWMClass=lumicrate" "$root/usr/share/applications/$id.desktop" || fail "the launcher names another window class"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml"
grep -q '<release version="1.1.0"' "$root/usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo names another release"
echo "package check: $(basename "$deb") is whole"
