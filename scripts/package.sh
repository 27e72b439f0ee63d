#!/usr/bin/env bash
# Makes the Debian package spindrel_<version>_<arch>.deb in this folder: CPack
# packs what `cmake --install` puts under /usr (cmake/Package.cmake), from the
# build in build/ (built here as far as the package needs), then lintian checks
# it and any error fails. Install it with: sudo apt install ./spindrel_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
# dpkg-shlibdeps (dpkg-dev) works out the libraries the package depends on;
# lintian checks the result.
bash scripts/setup.sh dpkg-dev file lintian
BUILD_DIR="${BUILD_DIR:-build}"
bash scripts/build.sh --target SpindrelInstallFiles

rm -f "$BUILD_DIR"/spindrel_*.deb
(cd "$BUILD_DIR" && cpack -G DEB)
debs=("$BUILD_DIR"/spindrel_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package: expected one spindrel_*.deb in $BUILD_DIR, found: ${debs[*]}" >&2
  exit 1
fi
deb="$(basename "${debs[0]}")"
cp "${debs[0]}" "$deb"

echo
echo "lintian $deb:"
lintian --fail-on error --display-info --tag-display-limit 0 "$deb"
echo
echo "Package: $PWD/$deb ($(du -k "$deb" | cut -f1) KB)"
echo "Install: sudo apt install ./$deb"
