#!/usr/bin/env bash
# Cross-builds the Windows x64 VST3 and spindrel-render.exe on Debian 12 with
# MinGW-w64, into build-windows/ (BUILD_DIR= to change), reusing what is built:
#   bash scripts/build-windows.sh [targets...]   (default: Spindrel_VST3 spindrel-render)
#
# Installs what it needs on a fresh machine. Debian's JUCE expects the system's
# libpng and libjpeg, which Debian does not ship built for Windows; their
# Debian sources (apt-get source) are cross-built into the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE_DIR="$PWD"
BUILD_DIR="${BUILD_DIR:-build-windows}"
mkdir -p "$BUILD_DIR"
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
TOOLCHAIN="$SOURCE_DIR/cmake/toolchains/x86_64-w64-mingw32.cmake"
THIRD_PARTY="$BUILD_DIR/third-party"
PREFIX="$THIRD_PARTY/prefix"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# Waits for another apt or dpkg run (an unattended upgrade, a parallel CI
# step) to finish, rather than failing at once.
APT_GET=(apt-get -o DPkg::Lock::Timeout=600)

PACKAGES=(
  cmake ninja-build pkg-config dpkg-dev ccache juce-modules-source
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  wine64 xvfb xauth
)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "build-windows: installing ${missing[*]}"
  $SUDO "${APT_GET[@]}" update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive "${APT_GET[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi

# apt-get source needs the archive's source lists. If the machine has none,
# they are added beside the binary ones, in a file of their own:
# /etc/apt/sources.list.d/debian-src.sources (from debian.sources) or
# /etc/apt/sources.list.d/debian-src.list (from sources.list).
if ! apt-get indextargets --format '$(CREATED_BY)' | grep -qx Sources; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    echo "build-windows: adding Debian's source package lists as /etc/apt/sources.list.d/debian-src.sources"
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $SUDO tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    echo "build-windows: adding Debian's source package lists as /etc/apt/sources.list.d/debian-src.list"
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/debian-src.list >/dev/null
  else
    echo "build-windows: apt has no source package lists (deb-src), and neither" >&2
    echo "  /etc/apt/sources.list.d/debian.sources nor a 'deb' line in /etc/apt/sources.list" >&2
    echo "  to make them from. Add Debian's deb-src lines (the same mirror and suites as the" >&2
    echo "  binary ones) and run this again: libpng and libjpeg are built from those sources." >&2
    exit 1
  fi
  $SUDO "${APT_GET[@]}" update -qq
fi

if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  LAUNCHER=()
fi

# One Debian source package, cross-built and installed into the prefix once.
cross_build_source() {
  local package="$1"; shift
  local stamp="$THIRD_PARTY/$package.done"
  [ -f "$stamp" ] && return 0
  echo "build-windows: cross-building $package from Debian's source"
  mkdir -p "$THIRD_PARTY/src"
  rm -rf "$THIRD_PARTY/src/$package" "$THIRD_PARTY/build-$package"
  mkdir "$THIRD_PARTY/src/$package"
  # Newest first; a version the mirror no longer holds (a superseded security
  # update) gives way to the next.
  local version fetched=""
  for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V); do
    if (cd "$THIRD_PARTY/src/$package" && apt-get source -qq "$package=$version" >apt-source.log 2>&1); then
      fetched="$version"
      break
    fi
    find "$THIRD_PARTY/src/$package" -mindepth 1 -delete
  done
  if [ -z "$fetched" ]; then
    echo "build-windows: could not fetch the source of $package from Debian's archive" >&2
    exit 1
  fi
  echo "build-windows: $package $fetched"
  local tree
  tree="$(find "$THIRD_PARTY/src/$package" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
  cmake -S "$tree" -B "$THIRD_PARTY/build-$package" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_POSITION_INDEPENDENT_CODE=ON "${LAUNCHER[@]}" "$@" >/dev/null
  cmake --build "$THIRD_PARTY/build-$package" -j 2
  cmake --install "$THIRD_PARTY/build-$package" >/dev/null
  touch "$stamp"
}

ZLIB_STATIC=/usr/x86_64-w64-mingw32/lib/libz.a
cross_build_source libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_LIBRARY="$ZLIB_STATIC" -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
cross_build_source libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
  -DWITH_JPEG8=OFF
# JUCE includes jpeglib.h inside a namespace of its own, after windows.h, and
# then names that namespace's own 'boolean'; the Windows jconfig.h declares
# the type only where windows.h has not. Declaring it again as the same type
# is allowed in C and C++, so it is declared always.
# Edited only once: rewriting the header on every run would make every file
# that includes it build again.
if grep -q '^#ifndef __RPCNDR_H__' "$PREFIX/include/jconfig.h"; then
  sed -i 's|^#ifndef __RPCNDR_H__ .*$|#if 1 /* always, also after windows.h: JUCE reads this inside a namespace */|' \
    "$PREFIX/include/jconfig.h"
fi
# Debian's libjpeg62-turbo-dev installs jpegint.h as well, and JUCE's JPEG
# loader includes it (it asks jpeglib.h for the library's internals).
if [ ! -f "$PREFIX/include/jpegint.h" ]; then
  install -m 644 "$(find "$THIRD_PARTY/src/libjpeg-turbo" -maxdepth 2 -name jpegint.h | head -n 1)" "$PREFIX/include/"
fi

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DSPINDREL_WINDOWS_PREFIX="$PREFIX" "${LAUNCHER[@]}" \
    -DSPINDREL_BUILD_BENCHMARKS=OFF
fi

# Our VST3 host for the Wine checks (Tests/Windows) is built only when asked for.
if (($# == 0)); then set -- Spindrel_VST3 spindrel-render; fi
cmake --build "$BUILD_DIR" -j 2 --target "$@"
