#!/usr/bin/env bash
# Installs the built tree into a DESTDIR, checks that the manual pages render
# without a warning, then builds the Debian package and checks what it holds.
# Usage: packaging_test.sh CMAKE CPACK BUILD_DIR VERSION SAMPLE_ICONSET
set -euo pipefail
cmake=$1 cpack=$2 build=$3 version=$4 sample=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR="$work/dest" "$cmake" --install "$build" --prefix /opt/icnspack >/dev/null
for tool in icnspack icnsunpack; do
  [ -x "$work/dest/opt/icnspack/bin/$tool" ] || fail "no bin/$tool under DESTDIR"
  man="$work/dest/opt/icnspack/share/man/man1/$tool.1"
  [ -f "$man" ] || fail "no share/man/man1/$tool.1 under DESTDIR"
  warnings=$(groff -man -ww -z "$man" 2>&1; groff -t -man -ww -z "$man" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $tool.1: $warnings"
  upper=$(tr a-z A-Z <<<"$tool")
  grep -q "^\.TH $upper 1 \".*\" \"icnspack $version\"" "$man" ||
    fail "the manual page $tool.1 lacks version $version in its header"
done

(cd "$build" && "$cpack" -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/icnspack ./usr/share/man/man1/icnspack.1 \
            ./usr/bin/icnsunpack ./usr/share/man/man1/icnsunpack.1; do
  grep -q " $path\$" <<<"$contents" || fail "$path not in the package"
done
[ "$(dpkg-deb -f "$deb" Package)" = icnspack ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
case "$(dpkg-deb -f "$deb" Section)" in graphics|utils) ;; *) fail "section" ;; esac
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "dependencies not computed"

# The packaged (stripped) tools still pack and unpack.
dpkg-deb -x "$deb" "$work/root"
(cd "$work" && "$work/root/usr/bin/icnspack" "$sample") || fail "packaged icnspack fails"
[ "$(head -c 4 "$work/Sample.icns")" = icns ] || fail "packaged icnspack's output"
mkdir "$work/unpacked"
"$work/root/usr/bin/icnsunpack" -d "$work/unpacked" "$work/Sample.icns" ||
  fail "packaged icnsunpack fails"
diff -r "$sample" "$work/unpacked/Sample.iconset" || fail "round trip differs"
echo "packaging: install, manual pages and package all fine"
