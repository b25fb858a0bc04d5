#!/usr/bin/env bash
# Installs the built tree into a DESTDIR, checks that the manual pages render
# without a warning from groff or mandoc, then builds the Debian package,
# checks what it holds, and has lintian check it.
# Usage: packaging_test.sh CMAKE CPACK BUILD_DIR VERSION SAMPLE_ICONSET
#                          SAMPLE_DRAWING
set -euo pipefail
cmake=$1 cpack=$2 build=$3 version=$4 sample=$5 drawing=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
for tool in groff mandoc dpkg-deb lintian; do
  command -v $tool >/dev/null || { echo "Skipped: packaging, as $tool is not installed"; exit 77; }
done

DESTDIR="$work/dest" "$cmake" --install "$build" --prefix /opt/icnspack >/dev/null
prefix="$work/dest/opt/icnspack"
tools=(icnspack icnsunpack)
if [ -x "$build/icnsmake" ]; then
  tools+=(icnsmake)
else
  echo "Skipped: icnsmake in the package, as it was not built (no libvips)"
fi
for tool in "${tools[@]}"; do
  [ -x "$prefix/bin/$tool" ] || fail "no bin/$tool under DESTDIR"
  page="$prefix/share/man/man1/$tool.1.gz"
  [ -f "$page" ] || fail "no share/man/man1/$tool.1.gz under DESTDIR"
  gunzip -c "$page" >"$work/$tool.1"
  # Plain groff, without tbl, and mandoc must both take the page as it is.
  warnings=$(groff -man -ww -z "$work/$tool.1" 2>&1
             mandoc -Tlint "$work/$tool.1" 2>&1 || true)
  [ -z "$warnings" ] || fail "$tool.1: $warnings"
  grep -q '^\.T[SE]' "$work/$tool.1" && fail "$tool.1 needs tbl"
  upper=$(tr a-z A-Z <<<"$tool")
  grep -q "^\.TH $upper 1 \".*\" \"icnspack $version\"" "$work/$tool.1" ||
    fail "$tool.1 lacks version $version in its header"
  grep -q '^\.SH SEE ALSO' "$work/$tool.1" || fail "$tool.1 has no SEE ALSO"
done
[ -f "$prefix/share/doc/icnspack/copyright" ] || fail "no share/doc/icnspack/copyright"
# What only a Debian package wants stays out of a plain install.
for file in share/doc/icnspack/changelog.Debian.gz share/lintian; do
  [ ! -e "$prefix/$file" ] || fail "a plain install has $file"
done
[ -f "$prefix"/lib*/cmake/icnspack/icnspackConfig.cmake ] ||
  [ -n "$(find "$prefix" -name icnspackConfig.cmake)" ] || fail "no CMake package"

(cd "$build" && "$cpack" -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
contents=$(dpkg-deb -c "$deb")
paths=()
for tool in "${tools[@]}"; do
  paths+=("./usr/bin/$tool" "./usr/share/man/man1/$tool.1.gz")
done
for path in "${paths[@]}" ./usr/share/doc/icnspack/copyright \
            ./usr/share/doc/icnspack/changelog.Debian.gz \
            ./usr/share/lintian/overrides/icnspack; do
  grep -q " $path\$" <<<"$contents" || fail "$path not in the package"
done
grep -q '/cmake/icnspack/icnspackConfig.cmake$' <<<"$contents" ||
  fail "the CMake package is not in the package"
[ "$(dpkg-deb -f "$deb" Package)" = icnspack ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "package version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libpng16-16 libopenjp2-7; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# No error, no warning; an override would need its reason beside it.
lintian_report=$(lintian --fail-on error,warning "$deb" 2>&1) ||
  fail "lintian: $lintian_report"
grep -E '^[EW]:' <<<"$lintian_report" && fail "lintian: $lintian_report"

# The packaged (stripped) tools still pack and unpack, hardened.
dpkg-deb -x "$deb" "$work/root"
for tool in "${tools[@]}"; do
  flags=$(readelf -d "$work/root/usr/bin/$tool")
  grep -q 'BIND_NOW' <<<"$flags" || fail "$tool is not linked with -z now"
  grep -q 'PIE' <<<"$flags" || fail "$tool is not a PIE"
done
# Each tool loads only what it uses: libvips is icnsmake's alone.
readelf -d "$work/root/usr/bin/icnspack" | grep -E 'NEEDED.*(libpng|libopenjp2|libz|libvips)' &&
  fail "icnspack links an image library"
readelf -d "$work/root/usr/bin/icnsunpack" |
  grep -E 'NEEDED.*(libvips|libpng|libopenjp2|libdeflate|libz|libdl)' &&
  fail "icnsunpack links an image library: its PNG decoder program does"
# The decoders lie in a folder of this version's, that no other reaches.
libexec=usr/libexec/icnspack/$version
[ -x "$work/root/$libexec/icnsmake-png" ] ||
  fail "no $libexec/icnsmake-png in the package"
grep -q 'libseccomp2' <<<"$depends" || fail "Depends lacks libseccomp2: $depends"
if [ -x "$work/root/usr/bin/icnsmake" ]; then
  grep -qF 'libvips42 (>= 8.13)' <<<"$depends" ||
    fail "Depends lacks libvips42 (>= 8.13): $depends"
  # icnsmake decodes nothing itself; each decoder links what it reads.
  readelf -d "$work/root/usr/bin/icnsmake" |
    grep -E 'NEEDED.*(libvips|librsvg|liblcms)' && fail "icnsmake links a decoder's library"
  for decoder in svg vips; do
    [ -x "$work/root/$libexec/icnsmake-$decoder" ] ||
      fail "no $libexec/icnsmake-$decoder in the package"
  done
  readelf -d "$work/root/$libexec/icnsmake-png" |
    grep -E 'NEEDED.*(libvips|librsvg)' && fail "icnsmake-png links libvips or librsvg"
  "$work/root/usr/bin/icnsmake" -o "$work/Art.icns" "$sample/icon_512x512@2x.png" ||
    fail "packaged icnsmake fails"
  "$work/root/usr/bin/icnsmake" -o "$work/Drawing.icns" "$drawing" ||
    fail "packaged icnsmake fails on a drawing"
  "$work/root/usr/bin/icnsunpack" -t "$work/Art.icns" || fail "packaged icnsmake's output"
fi
(cd "$work" && "$work/root/usr/bin/icnspack" "$sample") || fail "packaged icnspack fails"
[ "$(head -c 4 "$work/Sample.icns")" = icns ] || fail "packaged icnspack's output"
mkdir "$work/unpacked"
"$work/root/usr/bin/icnsunpack" -d "$work/unpacked" "$work/Sample.icns" ||
  fail "packaged icnsunpack fails"
diff -r "$sample" "$work/unpacked/Sample.iconset" || fail "round trip differs"
"$work/root/usr/bin/icnsunpack" -p -d "$work/pngs" "$work/Sample.icns" ||
  fail "packaged icnsunpack -p fails"
[ -f "$work/pngs/Sample.iconset/icon_512x512@2x.png" ] ||
  fail "packaged icnsunpack -p wrote no PNG files"
echo "packaging: install, manual pages, package and lintian all fine"
