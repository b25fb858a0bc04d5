#!/usr/bin/env bash
# Builds tiny projects with the recipes of doc/building.md, the CMake package and
# the Makefile, against the tools installed into a fresh prefix, and checks
# that the icon is made again exactly when its source changes (an image of
# the iconset changed, added or removed, a name with a trailing space among
# them; the drawing icnsmake starts from changed), and left alone
# otherwise.
# Usage: recipes_test.sh CMAKE BUILD_DIR RECIPES_MD SAMPLE_ICONSET SAMPLE_ART
set -euo pipefail
cmake=$1 build=$2 readme=$3 sample=$4 art=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
export PATH="$work/prefix/bin:$PATH"

# The fenced block after the marker for recipe $1.
recipe() {
  awk -v marker="<!-- tested recipe: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$readme"
}

# A fingerprint of the output: its inode, time and bytes.
state() { [ -e "$1" ] && stat -c '%i %y' "$1" && md5sum <"$1" || echo none; }

# check OUTPUT BUILD_COMMAND: runs the steps, each followed by a build, and
# says whether the output was packed again as it should have been.
# step WHAT EXPECT BUILD_COMMAND: runs WHAT in $project, then a build, and
# fails unless $output was made again (packed) or left alone (kept) and is
# sound.
step() {
  local what=$1 expect=$2; shift 2
  local before after
  sleep 0.05  # Past the file system's clock tick.
  before=$(state "$output")
  (cd "$project" && eval "$what")
  "$@" >"$work/log" 2>&1 || { cat "$work/log"; fail "$what: build failed"; }
  after=$(state "$output")
  if [ "$expect" = packed ] && [ "$before" = "$after" ]; then
    fail "$what: not packed again"
  fi
  if [ "$expect" = kept ] && [ "$before" != "$after" ]; then
    fail "$what: packed again for nothing"
  fi
  # Sound; an iconset packed byte for byte gets advice on its small PNGs.
  icnsunpack -t "$output" >/dev/null 2>"$work/test.log" ||
    { cat "$work/test.log"; fail "$what: output is not sound"; }
}

check() {
  local output=$1 project=$2; shift 2
  step ":" packed "$@"
  step ":" kept "$@"
  step "touch MyApp.iconset/icon_16x16.png" packed "$@"
  step ":" kept "$@"
  step "echo abc >'MyApp.iconset/icon_data_abc '" packed "$@"
  icnsunpack -l "$output" | grep -q 'icon_data_abc $' || fail "no 'abc ' element"
  step "touch 'MyApp.iconset/icon_data_abc '" packed "$@"
  step ":" kept "$@"
  step "rm 'MyApp.iconset/icon_data_abc '" packed "$@"
  ! icnsunpack -l "$output" | grep -q 'icon_data_abc' || fail "'abc ' element still there"
  step "rm MyApp.iconset/icon_64x64.png" packed "$@"
  step ":" kept "$@"
  step "rm '$output'" packed "$@"
}

# check_drawing OUTPUT BUILD_COMMAND: as check, for icnsmake's drawing,
# which the recipes draw into Apple's grid with shape_options.
check_drawing() {
  local output=$1 project=$2; shift 2
  step ":" packed "$@"
  step ":" kept "$@"
  step "touch MyApp.svg" packed "$@"
  step ":" kept "$@"
  step "sed -i 's/#286edc/#dc286e/' MyApp.svg" packed "$@"
  step ":" kept "$@"
  step "rm '$output'" packed "$@"
  [ "$(icnsunpack -l "$output" | awk 'NR == 4 {print $2}')" = ic04 ] ||
    fail "icnsmake's output does not start with ARGB"
  icnsmake "${shape_options[@]}" -o "$work/shaped.icns" "$project/MyApp.svg"
  cmp -s "$output" "$work/shaped.icns" || fail "the recipe's icon is not shaped"
}

new_project() {
  rm -rf "$work/project"
  mkdir "$work/project"
  cp -r "$sample" "$work/project/MyApp.iconset"
  cp "$art" "$work/project/MyApp.svg"
}

# cmake_project GENERATOR RECIPE [SED]: configures a project of the
# recipe, edited by SED; prints the build folder.
cmake_project() {
  local generator=$1 name=$2 edit=${3:-}
  {
    echo "cmake_minimum_required(VERSION 3.16)"
    echo "project(MyApp NONE)"
    recipe "$name" | sed "$edit"
  } >"$work/project/CMakeLists.txt"
  "$cmake" -G "$generator" -S "$work/project" -B "$work/project/build" \
    -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/log" 2>&1 ||
    { cat "$work/log"; fail "configure $name with $generator"; }
}

generators=("Unix Makefiles")
if command -v ninja >/dev/null; then
  generators+=(Ninja)
else
  echo "Skipped: the CMake recipe with Ninja, which is not installed"
fi
for generator in "${generators[@]}"; do
  for output_directory in "" icons; do
    new_project
    cmake_project "$generator" cmake \
      "s|)\$|${output_directory:+ OUTPUT_DIRECTORY $output_directory})|"
    output="$work/project/build/${output_directory:+$output_directory/}MyApp.icns"
    check "$output" "$work/project" "$cmake" --build "$work/project/build"
    echo "recipes: CMake package with $generator${output_directory:+, OUTPUT_DIRECTORY} fine"
  done
  if command -v icnsmake >/dev/null; then
    new_project
    cmake_project "$generator" cmake-make
    output="$work/project/build/MyApp.icns"
    shape_options=(--shape --background '#FFFFFF')
    check_drawing "$output" "$work/project" "$cmake" --build "$work/project/build"
    # Other options make it again.
    project="$work/project"
    step "sed -i 's/#FFFFFF/#123456/' CMakeLists.txt" packed \
      "$cmake" --build "$work/project/build"
    step ":" kept "$cmake" --build "$work/project/build"
    echo "recipes: CMake package with icnsmake and $generator fine"
  fi
done

new_project
recipe make >"$work/project/Makefile"
output="$work/project/MyApp.icns"
check "$output" "$work/project" make -C "$work/project"
echo "recipes: Makefile fine"

if ! command -v icnsmake >/dev/null; then
  echo "Skipped: the icnsmake recipes, as icnsmake was not built"
  exit 0
fi
# The iconset form with icnsmake, named: the same checks as with icnspack.
new_project
cmake_project "Unix Makefiles" cmake-make \
  "s|MyApp.svg|MyApp.iconset OUTPUT_NAME Finder.icns|; s|SHAPE.*)|)|"
output="$work/project/build/Finder.icns"
check "$output" "$work/project" "$cmake" --build "$work/project/build"
echo "recipes: CMake package with icnsmake, an iconset and OUTPUT_NAME fine"
new_project
recipe make-make >"$work/project/Makefile"
output="$work/project/MyApp.icns"
shape_options=(--shape)
check_drawing "$output" "$work/project" make -C "$work/project"
echo "recipes: Makefile with icnsmake fine"

# Every icon from one run, the .icon package too: each output made again
# when the drawing changes, and all of them sound.
# check_desktops BUILD_DIR_OF_OUTPUTS BUILD_COMMAND...
check_desktops() {
  local where=$1 project=$work/project; shift
  output="$where/MyApp.icns"
  step ":" packed "$@"
  step ":" kept "$@"
  local ico theme_png package
  ico=$(find "$where" -name MyApp.ico)
  theme_png=$(find "$where" -path '*hicolor/512x512/apps/MyApp.png')
  package=$(find "$where" -name MyApp.icon)
  [ -n "$ico" ] && [ -n "$theme_png" ] && [ -n "$package" ] ||
    fail "no .ico, theme or .icon package made"
  icnsunpack -t "$ico" || fail "the .ico is not sound"
  icnsunpack -t "$package" || fail "the .icon package is not sound"
  local ico_before
  ico_before=$(state "$ico")
  step "sed -i 's/#286edc/#dc286e/' MyApp.svg" packed "$@"
  [ "$(state "$ico")" != "$ico_before" ] || fail "the .ico was not made again"
  step "rm '$ico'" packed "$@"
  [ -e "$ico" ] || fail "the .ico was not made again once removed"
}
new_project
cmake_project "Unix Makefiles" cmake-desktops
check_desktops "$work/project/build" "$cmake" --build "$work/project/build"
echo "recipes: CMake package with the three desktops fine"
new_project
recipe make-desktops >"$work/project/Makefile"
check_desktops "$work/project" make -C "$work/project"
echo "recipes: Makefile with the three desktops fine"
