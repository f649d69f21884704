#!/usr/bin/env bash
# The Debian package as a firm's IT gets it: built by CPack from this build,
# its dependencies found from the programs, its files in the usual places,
# its menu entry and metainfo valid, and the installed qord (extracted into
# a temporary root) answering --version and showing its login dialog under
# the offscreen platform.
#   deb_package_test.sh <build folder>
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/qord-deb-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack did not build the package"
fi
debs=("$work"/out/qord_*.deb)
[[ -f "${debs[0]}" ]] || fail "no qord_*.deb in $work/out"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
[[ "$(dpkg-deb -f "$deb" Package)" == qord ]] || fail "package name"

root=$work/root
dpkg -x "$deb" "$root"
app=com.halvanetrading.QORD
for file in usr/bin/qord usr/bin/qord-sim usr/lib/qord/libqord_settings.so usr/share/qord/demo.scn \
  usr/share/applications/$app.desktop usr/share/metainfo/$app.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/$app.svg; do
  [[ -f "$root/$file" ]] || fail "missing /$file"
done
for size in 16 24 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app.png
  [[ -f "$icon" ]] || fail "missing ${size}x${size} icon"
  kind=$(file -b "$icon")
  [[ "$kind" == "PNG image data, $size x $size,"* ]] || fail "${size}x${size} icon: $kind"
done

desktop-file-validate "$root/usr/share/applications/$app.desktop" || fail "desktop-file-validate"
grep -qx 'Categories=Office;Finance;' "$root/usr/share/applications/$app.desktop" || fail "categories"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml" || fail "appstreamcli validate"

# The installed program finds its own library, not the build's.
libraries=$(ldd "$root/usr/bin/qord")
[[ "$libraries" == *"libqord_settings.so => $root/usr/bin/../lib/qord/libqord_settings.so"* ]] ||
  fail "qord does not find its library in the package: $libraries"

# A profile of its own for the installed program.
mkdir -m 700 "$work/runtime" "$work/home"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/home/.config
export QORD_SETTINGS_FILE=$work/QORD.ini QORD_LOG_ROOT=$work/logs
version=$("$root/usr/bin/qord" --version)
[[ "$version" == "QORD $(dpkg-deb -f "$deb" Version) "* ]] || fail "--version: $version"
[[ "$version" == *"Settings file: $work/QORD.ini"* ]] || fail "--version names no settings file: $version"

shown=$(QT_QPA_PLATFORM=offscreen QORD_SMOKE=1 QORD_SMOKE_UNTIL=login QORD_SMOKE_TIMEOUT_MS=20000 \
  timeout 60 "$root/usr/bin/qord" 2>"$work/qord.err") || { cat "$work/qord.err" >&2; fail "qord did not start"; }
[[ "$shown" == "smoke: login dialog shown: "* ]] || fail "no login dialog: $shown"
echo "ok: $(basename "$deb")"
