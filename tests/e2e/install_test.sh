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
  share/mired/mired.HLP
  share/applications/mired.desktop
  share/mime/packages/mired.xml
  share/metainfo/org.example.Mired.metainfo.xml
  share/man/man1/mired.1.gz
  share/man/man1/mired-cli.1.gz
  share/bash-completion/completions/mired-cli
  share/doc/mired/README.md
  share/doc/mired/copyright
  share/doc/mired/changelog.gz
)
sizes=(16 24 32 48 64 128 256)
for size in "${sizes[@]}"; do files+=("share/icons/hicolor/${size}x$size/apps/mired.png"); done

# The manual pages and the changelog are made apart from the build (help2man).
cmake --build "$build" --target mired_package_docs >"$work/docs.log" 2>&1 ||
  { cat "$work/docs.log" >&2; fail "the manual pages could not be made"; }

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
# The program looks for its help beside itself, then under share/mired/.
cmp -s "$build/bin/mired.HLP" "$prefix/share/mired/mired.HLP" ||
  fail "share/mired/mired.HLP is not the built help file"
# Only programs and data: no libraries, headers or test programs.
extra=$(find "$prefix" -type f -printf '%P\n' | sort |
  grep -v -x -F -f <(printf '%s\n' "${files[@]}") || true)
[ -z "$extra" ] || fail "installed beyond the layout: $extra"

desktop=$prefix/share/applications/mired.desktop
for line in '[Desktop Entry]' 'Type=Application' 'Name=Mired' 'Exec=mired %f' 'Icon=mired' \
  'Categories=Utility;' 'MimeType=application/x-tavrokan-save;'; do
  grep -q -x -F "$line" "$desktop" || fail "mired.desktop lacks: $line"
done
for size in "${sizes[@]}"; do
  [ "$(identify -format '%m %wx%h' "$prefix/share/icons/hicolor/${size}x$size/apps/mired.png")" = \
    "PNG ${size}x$size" ] || fail "the ${size}px icon is not a $size x $size PNG"
done
# The manual pages name their program and its version.
zcat "$prefix/share/man/man1/mired-cli.1.gz" | grep -q '^\.TH MIRED-CLI "1" .*"mired-cli ' ||
  fail "mired-cli.1 is not mired-cli's page"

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
