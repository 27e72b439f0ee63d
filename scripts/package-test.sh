#!/usr/bin/env bash
# Installs the Debian package on this machine, checks it as its users meet it,
# then removes it and checks that nothing of it is left:
#   bash scripts/package-test.sh [spindrel_<version>_<arch>.deb]
# (by default the one scripts/package.sh made from build/ in this folder).
#
# With the package installed, the plug-ins must be found where hosts look and
# nowhere else: HOME is an empty folder, so ~/.vst3 and ~/.lv2 hold nothing.
# lv2ls lists the plug-in from /usr/lib/lv2; the hosted tests (Tests/Hosted,
# JUCE's own plug-in hosting) load both bundles from /usr/lib and compare
# them with the processor; spindrel-render runs from the PATH and renders the
# demo; man finds its page.
#
# It needs root, as dpkg does, and a machine without a spindrel package (it
# would replace it, then remove it); without either it changes nothing and
# exits with 77. It is no CTest test for the same reasons, and because while
# the package is installed every LV2 host and test on the machine finds its
# Spindrel in /usr/lib/lv2: scripts/test.sh runs it as root, after the suite.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
start=$(date +%s)

if [ "$(id -u)" -ne 0 ]; then
  echo "package test: not run: dpkg installs as root (sudo bash scripts/package-test.sh)"
  exit 77
fi
packageState="$(dpkg-query -W -f='${db:Status-Status}' spindrel 2>/dev/null || true)"
if [ -n "$packageState" ] && [ "$packageState" != not-installed ]; then
  echo "package test: not run: a spindrel package is on this machine ($packageState); the test would replace and remove it"
  exit 77
fi

# man finds the page; lv2ls and sox are in the build's own set.
bash scripts/setup.sh man-db
bash scripts/build.sh --target HostedPluginTests >/dev/null
hosted="$BUILD_DIR/Tests/Hosted/HostedPluginTests_artefacts/Release/HostedPluginTests"

projectVersion="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")"
deb="${1:-spindrel_${projectVersion}_$(dpkg --print-architecture).deb}"
if [ ! -f "$deb" ]; then
  echo "package test: FAILED: no $deb (bash scripts/package.sh makes it)"
  exit 1
fi
version="$(dpkg-deb -f "$deb" Version)"
uri="https://tarnlow.com/plugins/spindrel"

work="$(mktemp -d)"
installed=0
cleanUp() {
  if [ "$installed" = 1 ]; then dpkg --purge spindrel >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanUp EXIT
trap 'echo "package test: FAILED: the script stopped at line $LINENO"' ERR
export HOME="$work/home"
mkdir "$HOME"

checks=0
failures=0
pass() { checks=$((checks + 1)); echo "  ok: $1"; }
fail() { checks=$((checks + 1)); failures=$((failures + 1)); echo "  FAILED: $1"; }
# check / checkNot DESCRIPTION COMMAND...: passes when the command succeeds / fails.
check() { local what="$1"; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
checkNot() { local what="$1"; shift; if "$@"; then fail "$what"; else pass "$what"; fi; }
quietly() { "$@" >/dev/null 2>&1; }
# dpkg refuses at once while another apt or dpkg runs (an unattended upgrade,
# another set-up on the machine): wait for it, up to ten minutes.
dpkgWaiting() {
  local tries=0
  until dpkg "$@" >"$work/dpkg.log" 2>&1; do
    grep -q "lock" "$work/dpkg.log" && [ $((tries += 1)) -le 120 ] || return 1
    sleep 5
  done
}

echo "package test: $deb (version $version), HOME=$HOME"

if ! dpkgWaiting -i "$deb"; then
  cat "$work/dpkg.log"
  installed=1
  echo "package test: FAILED: dpkg -i $deb"
  exit 1
fi
installed=1
pass "dpkg -i installs it"
dpkg -L spindrel >"$work/listed"

# What the package holds, where hosts, the shell and man look for it.
for path in /usr/lib/vst3/Spindrel.vst3/Contents/x86_64-linux/Spindrel.so \
            /usr/lib/lv2/Spindrel.lv2/manifest.ttl /usr/lib/lv2/Spindrel.lv2/dsp.ttl \
            /usr/lib/lv2/Spindrel.lv2/libSpindrel.so /usr/bin/spindrel-render \
            /usr/share/man/man1/spindrel-render.1.gz /usr/share/doc/spindrel/copyright \
            /usr/share/doc/spindrel/changelog.gz /usr/share/doc/spindrel/README.md; do
  check "it installs $path" grep -qFx "$path" "$work/listed"
done
missing="$(while read -r path; do [ -e "$path" ] || echo "$path"; done <"$work/listed")"
check "every path it lists is on disk${missing:+ (missing: $missing)}" test -z "$missing"
builtPresets="$({ find "$BUILD_DIR/presets/vst3" -name '*.vstpreset' 2>/dev/null || true; } | wc -l)"
packedPresets="$(grep -c '^/usr/share/vst3/presets/Tarnlow/Spindrel/.*\.vstpreset$' "$work/listed" || true)"
strayPresets="$(grep '\.vstpreset$' "$work/listed" | grep -v '^/usr/share/vst3/presets/Tarnlow/Spindrel/' || true)"
check "its VST3 presets are the $builtPresets built, in /usr/share/vst3/presets/Tarnlow/Spindrel ($packedPresets there${strayPresets:+; elsewhere: $strayPresets})" \
  test "$packedPresets" = "$builtPresets" -a "$builtPresets" -gt 0 -a -z "$strayPresets"

# LV2_PATH keeps lilv to the system folder the package fills.
LV2_PATH=/usr/lib/lv2 lv2ls >"$work/lv2ls" 2>&1 || true
check "lv2ls finds $uri in /usr/lib/lv2" grep -qFx "$uri" "$work/lv2ls"
check "lv2info reads it" quietly env LV2_PATH=/usr/lib/lv2 lv2info "$uri"

hostedFromSystem() {
  SPINDREL_VST3_BUNDLE=/usr/lib/vst3/Spindrel.vst3 SPINDREL_LV2_BUNDLE=/usr/lib/lv2/Spindrel.lv2 \
    "$hosted" --gtest_brief=1 "$@"
}
# The locking host loads the module by hand, so it runs in a process of its
# own, as under CTest (Tests/Hosted/CMakeLists.txt says why).
if hostedFromSystem '--gtest_filter=-Bundles/HostedEditor*:Table/LockingHostPreset*' >"$work/hosted.log" 2>&1 \
   && hostedFromSystem '--gtest_filter=Table/LockingHostPreset*' >>"$work/hosted.log" 2>&1; then
  pass "JUCE's hosting loads /usr/lib/vst3/Spindrel.vst3 and /usr/lib/lv2/Spindrel.lv2, and they play as the processor does"
else
  cat "$work/hosted.log"
  fail "JUCE's hosting loads /usr/lib/vst3/Spindrel.vst3 and /usr/lib/lv2/Spindrel.lv2, and they play as the processor does"
fi

hash -r
check "spindrel-render on the PATH is /usr/bin/spindrel-render" test "$(command -v spindrel-render)" = /usr/bin/spindrel-render
check "spindrel-render --version says spindrel-render $version" test "$(spindrel-render --version 2>&1)" = "spindrel-render $version"
said="$(cd "$work" && spindrel-render -o "$work/x.wav" -q 2>&1)" && rendered=1 || rendered=0
check "spindrel-render -o x.wav -q renders the demo and says nothing${said:+ (said: $said)}" test "$rendered" = 1 -a -z "$said"
demo="$(soxi -c "$work/x.wav" 2>/dev/null || true) $(soxi -r "$work/x.wav" 2>/dev/null || true) $(soxi -D "$work/x.wav" 2>/dev/null || true)"
check "the demo is stereo, 48 kHz, 16 s (8 bars at 120 BPM): $demo" test "$demo" = "2 48000 16.000000"
check "man -w spindrel-render finds /usr/share/man/man1/spindrel-render.1.gz" \
  test "$(man -w spindrel-render 2>&1)" = /usr/share/man/man1/spindrel-render.1.gz
check "man spindrel-render shows the page of version $version" \
  bash -c "MANWIDTH=80 man -P cat spindrel-render 2>/dev/null | grep -qF 'spindrel-render $version'"
# The README's links (the manual, the changelog, pictures) lead somewhere in
# the installed copy.
deadLinks="$(grep -o '](\([^)#:]*\)' /usr/share/doc/spindrel/README.md | cut -c3- | grep . | sort -u | while read -r page; do
  [ -e "/usr/share/doc/spindrel/$page" ] || echo "$page"; done)"
check "the README's links resolve in /usr/share/doc/spindrel${deadLinks:+ (dead: $deadLinks)}" test -z "$deadLinks"
inHome="$(cd "$HOME" && find . -mindepth 1 | head -5)"
check "nothing went into the home folder${inHome:+ (found: $inHome)}" test -z "$inHome"

# Removed, nothing of it stays: every file it listed is gone, and every folder
# left is another package's or holds what is not ours.
if dpkgWaiting --purge spindrel; then
  installed=0
  pass "dpkg --purge removes it"
else
  cat "$work/dpkg.log"
  fail "dpkg --purge removes it"
fi
left=""
while read -r path; do
  [ "$path" = /. ] && continue
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    if [ -z "$(ls -A "$path")" ] && ! dpkg-query -S "$path" >/dev/null 2>&1; then left+=" $path"; fi
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=" $path"
  fi
done <"$work/listed"
check "nothing it listed is left${left:+ (left:$left)}" test -z "$left"
LV2_PATH=/usr/lib/lv2 lv2ls >"$work/lv2ls" 2>&1 || true
checkNot "lv2ls no longer finds it" grep -qFx "$uri" "$work/lv2ls"
checkNot "JUCE's hosting no longer finds it in /usr/lib (so it was the installed copies it loaded)" \
  quietly hostedFromSystem '--gtest_filter=Bundles/HostedIdentity.*'
hash -r
checkNot "spindrel-render is off the PATH" quietly command -v spindrel-render

seconds=$(( $(date +%s) - start ))
if [ "$failures" -gt 0 ]; then
  echo "package test: FAILED: $failures of $checks checks (${seconds} s)"
  exit 1
fi
echo "package test: passed, $checks checks (${seconds} s)"
