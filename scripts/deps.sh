# Sourced by scripts/build and tests/run-all: the Debian packages each needs,
# and how to install the missing ones.

# What building the tools needs; icnsunpack -p also wants libpng and
# libdeflate and, for JPEG 2000 icons, OpenJPEG; icnsmake wants those and,
# for its decoders, littleCMS, librsvg, libvips and, to confine them,
# libseccomp, through pkg-config; to draw the WebP images a drawing may
# embed, gdk-pixbuf's WebP loader; and, for the .icon package's JSON,
# nlohmann's library.
BUILD_PACKAGES=(cmake g++ make gzip pkg-config libpng-dev libdeflate-dev
  libopenjp2-7-dev liblcms2-dev librsvg2-dev libvips-dev libseccomp-dev
  webp-pixbuf-loader nlohmann-json3-dev)

# What every test needs besides.
TEST_PACKAGES=("${BUILD_PACKAGES[@]}" libgtest-dev clang libclang-rt-dev
  valgrind python3 python3-pil python3-pyqt5 python3-pyqt5.qtsvg
  qt5-image-formats-plugins
  groff-base man-db mandoc dpkg-dev file lintian ninja-build
  libgdk-pixbuf2.0-bin ffmpeg imagemagick librsvg2-bin
  python-matplotlib-data python3-gi gir1.2-gtk-3.0 hicolor-icon-theme wine
  gcc-mingw-w64-x86-64 emscripten)
# node and npm, for the npm package, unless some other install gives them.
command -v node >/dev/null || TEST_PACKAGES+=(nodejs)
command -v npm >/dev/null || TEST_PACKAGES+=(npm)

# install_missing PACKAGE...: installs those not installed yet, as root or
# through sudo; false, saying what is missing, where it can't.
install_missing() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
      grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  local as_root=()
  if ! command -v apt-get >/dev/null; then
    echo "Not a Debian or Ubuntu system; install by hand: ${missing[*]}" >&2
    return 1
  elif [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Neither root nor sudo; install by hand: ${missing[*]}" >&2
      return 1
    fi
    as_root=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends "${missing[@]}"
}
