#!/usr/bin/env bash
# The npm package as a user gets it: scripts/build-npm's tarball installed
# into an empty folder, its own tests run there with node's test runner,
# then its icnspack and icnsunpack against the native build's on the
# corpus: the same files byte for byte, the same listing, test findings,
# messages and exit status.
# Usage: tests/npm_test.sh NATIVE_BUILD_DIR [CORPUS]
set -euo pipefail
native=$(cd "$1" && pwd) corpus=${2:-../shared/corpus}
cd "$(dirname "$0")/.."
tarball=$(bash scripts/build-npm | tail -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$work/user"
(cd "$work/user" && npm init -y >/dev/null &&
  npm install --no-audit --no-fund --offline "$OLDPWD/$tarball" >/dev/null) ||
  fail "the tarball does not install"
package=$work/user/node_modules/icnspack
(cd "$package" && node --test test/) || fail "the package's own tests"

# compare TOOL ARGS...: status, standard output and error of the native
# tool and of the package's command, each found on the PATH by its name and
# run in a folder of its own.
compare() {
  local tool=$1; shift
  local a b
  a=$(cd "$work/native" && PATH="$native:$PATH" "$tool" "$@" 2>&1;
      echo "status $?")
  b=$(cd "$work/npm" && PATH="$work/user/node_modules/.bin:$PATH" "$tool" \
      "$@" 2>&1; echo "status $?")
  [ "$a" = "$b" ] || { diff <(echo "$a") <(echo "$b"); fail "$tool $*"; }
}
mkdir "$work/native" "$work/npm"
shopt -s nullglob
files=("$corpus"/*.icns)
[ ${#files[@]} -gt 0 ] || echo "Skipped: the corpus, as $corpus holds no .icns file"
for icns in "${files[@]}" tests/fixtures/*.icns; do
  icns=$(cd "$(dirname "$icns")" && pwd)/$(basename "$icns")
  compare icnsunpack -l "$icns"
  # Without the PNG decoder, -t gives no advice on full-bleed art.
  a=$("$native/icnsunpack" -t "$icns" 2>&1 | grep -v 'full-bleed' || true)
  b=$("$work/user/node_modules/.bin/icnsunpack" -t "$icns" 2>&1 |
      grep -v 'full-bleed' || true)
  [ "$a" = "$b" ] || fail "icnsunpack -t $icns"
  compare icnsunpack -f -d out "$icns"
done
diff -r "$work/native/out" "$work/npm/out" || fail "unpacked iconsets differ"
for iconset in "$work/native/out"/*.iconset; do
  compare icnspack "$iconset"
done
for icns in "$work/native"/*.icns; do
  cmp "$icns" "$work/npm/$(basename "$icns")" || fail "packed $icns differs"
done
compare icnspack
compare icnspack "$work/missing.iconset"

# A name that is not UTF-8, which node's strings can't carry, is refused in
# so many words, never changed or dropped: where the native tools take it
# as bytes, the package's say so and write nothing.
odd=$work/npm/Odd.iconset
mkdir "$odd"
cp examples/Sample.iconset/icon_16x16.png "$odd/"
cp examples/Sample.iconset/icon_32x32.png "$odd/$(printf 'icon_data_a\xff\xfeb')"
out=$(cd "$work/npm" && "$work/user/node_modules/.bin/icnspack" Odd.iconset 2>&1;
      echo "status $?")
[ "$out" = $'Error: Illegal byte sequence\nstatus 255' ] ||
  fail "a name that is not UTF-8 in an iconset: $out"
[ ! -e "$work/npm/Odd.icns" ] || fail "an icns made of a name not UTF-8"
(cd "$work/npm" && "$native/icnspack" Odd.iconset >/dev/null 2>&1)
rm -r "$odd"
out=$(cd "$work/npm" && "$work/user/node_modules/.bin/icnsunpack" Odd.icns \
      2>&1; echo "status $?")
[ "$out" = "$(printf 'Error: Odd.iconset/icon_data_a\\xff\\xfeb: Illegal byte sequence\nstatus 255')" ] ||
  fail "an element type that is not UTF-8: $out"
[ ! -e "$work/npm/Odd.iconset/icon_16x16.png" ] || fail "a half-unpacked iconset"
compare icnsunpack --help
echo "npm package: $(du -k "$tarball" | cut -f1) KiB packed; its tests, and"\
  "icnspack and icnsunpack byte for byte with the native tools on" \
  "${#files[@]} corpus files and the fixtures, fine"
