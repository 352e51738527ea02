#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the Debian package
# into a temporary folder, and checks what each holds.
#   install_test.sh BUILD_DIR VERSION
set -euo pipefail

build=${1:?usage: install_test.sh BUILD_DIR VERSION}
version=${2:?usage: install_test.sh BUILD_DIR VERSION}
work=$(mktemp -d "${TMPDIR:-/tmp}/mired-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What both the prefix and the package must hold, relative to the prefix.
files=(
  bin/mired
  bin/mired-cli
  bin/mired.HLP
  share/applications/mired.desktop
  share/icons/hicolor/32x32/apps/mired.png
  share/doc/mired/README.md
)

# --- cmake --install
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
for file in "${files[@]}"; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
for program in mired mired-cli; do
  [ -x "$prefix/bin/$program" ] || fail "not executable: bin/$program"
done
# The program looks for its help beside itself, under its own name.
cmp -s "$build/bin/mired.HLP" "$prefix/bin/mired.HLP" || fail "bin/mired.HLP is not the built help file"
# Only programs and data: no libraries, headers or test programs.
extra=$(find "$prefix" -type f -printf '%P\n' | sort |
  grep -v -x -F -f <(printf '%s\n' "${files[@]}") || true)
[ -z "$extra" ] || fail "installed beyond the layout: $extra"

desktop=$prefix/share/applications/mired.desktop
for line in '[Desktop Entry]' 'Type=Application' 'Name=Mired' 'Exec=mired' 'Icon=mired' \
  'Categories=Game;Utility;'; do
  grep -q -x -F "$line" "$desktop" || fail "mired.desktop lacks: $line"
done
[ "$(identify -format '%m %wx%h' "$prefix/share/icons/hicolor/32x32/apps/mired.png")" = "PNG 32x32" ] ||
  fail "the icon is not a 32 x 32 PNG"

# The installed companion runs from its new place.
"$prefix/bin/mired-cli" --help >"$work/cli.log" 2>&1 || fail "the installed mired-cli does not run"

# --- cpack -G DEB
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$work/package/mired_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $(basename "$deb"): $(ls "$work/package")"

[ "$(dpkg-deb -f "$deb" Package)" = mired ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
# Qt's widgets, ICU and libcsv come from the executables' libraries; the
# platform plugins, the fonts and Qt's translations are named outright.
names=$(printf '%s\n' "$depends" | tr ',|' '\n' | sed 's/^ *//; s/[ (].*//')
for package in libqt6widgets6 libqt6gui6 libqt6core6 libicu72 libcsv3 libstdc++6 libc6 \
  qt6-qpa-plugins fonts-ipafont-gothic qt6-translations-l10n; do
  printf '%s\n' "$names" | grep -q -x -F "$package" ||
    fail "the package does not depend on $package: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for file in "${files[@]}"; do
  printf '%s\n' "$contents" | grep -q -x -F "./usr/$file" || fail "the package lacks /usr/$file"
done
echo "PASS: install and package"
