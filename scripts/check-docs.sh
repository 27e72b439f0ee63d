#!/usr/bin/env bash
# Checks that what README.md and docs/*.md name is real: every path in the
# repository's own folders (scripts/, Source/, Tests/...), every relative link and picture (and the heading an #anchor points to), and,
# given a build folder, every build/ path the default build makes. First it
# runs itself on a broken page and fails if that page passes, so a check that
# finds nothing cannot go unnoticed.
#   usage: bash scripts/check-docs.sh [BUILD_DIR]     (CTest: DocsNameRealThings)
set -euo pipefail
cd "$(dirname "$0")/.."
buildDir="${1:-}"

check() { # check ROOT BUILD_DIR FILE...: prints each dead name, fails if any
  python3 - "$@" <<'PY'
import os, re, sys

root, build, files = sys.argv[1], sys.argv[2], sys.argv[3:]
dead = []

def slug(heading):
    # The anchor a Markdown heading gets on GitHub: lower case, punctuation
    # gone (hyphens and underscores stay), each space a hyphen.
    text = re.sub(r"[`*]", "", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")

def anchors(path):
    found, fenced = set(), False
    for line in open(path, encoding="utf-8"):
        if line.startswith("```"):
            fenced = not fenced
        if not fenced and re.match(r"#{1,6} ", line):
            found.add(slug(line.lstrip("#")))
        found.update(re.findall(r'<a id="([^"]+)"', line))
    return found

for md in files:
    here = os.path.dirname(md)
    for number, line in enumerate(open(md, encoding="utf-8"), 1):
        where = f"{os.path.relpath(md, root)}:{number}"

        for target in re.findall(r"\]\(([^)\s]+)\)", line):
            if re.match(r"[a-z]+:", target):
                continue  # a web address
            path, _, anchor = target.partition("#")
            full = os.path.normpath(os.path.join(here, path)) if path else md
            if not os.path.exists(full):
                dead.append(f"{where}: link to {target}: no such file")
            elif anchor and full.endswith(".md") and anchor not in anchors(full):
                dead.append(f"{where}: link to {target}: no heading '#{anchor}' there")

        for path in re.findall(r"(?<![\w/.-])((?:scripts|Source|Tests|Tools|Benchmarks|Host|cmake|Resources|packaging)/[\w./-]*\w)", line):
            if not os.path.exists(os.path.join(root, path)):
                dead.append(f"{where}: {path}: no such file")

        # Paths in build/ exist only once built, and only those the default
        # build makes: a line that builds its own target first is left alone.
        if build and "ninja -C build" not in line and "--target" not in line:
            for path in re.findall(r"(?<![\w/.-])build/([\w./-]*\w)", line):
                if "<" not in path and not os.path.exists(os.path.join(build, path)):
                    dead.append(f"{where}: build/{path}: not in {build}")

for entry in dead:
    print(entry)
sys.exit(1 if dead else 0)
PY
}

# A page with one of each fault must fail, naming each.
fixture="$(mktemp -d)"
trap 'rm -rf "$fixture"' EXIT
mkdir -p "$fixture/docs" "$fixture/build/Tools"
touch "$fixture/build/Tools/real-tool"
cat > "$fixture/docs/broken.md" <<'MD'
# A page

See [a page that is gone](gone.md), [a heading that is gone](#nowhere),
![a picture that is gone](gone.png), run `bash scripts/no-such-script.sh`,
then `build/Tools/no-such-tool` and `build/Tools/real-tool`, read
`Source/Spindrel.h`; [fine](#a-page).
MD
if faults="$(check "$fixture" "$fixture/build" "$fixture/docs/broken.md")"; then
  echo "FAILED: the check passed a page with dead links; it finds nothing"
  exit 1
fi
for expected in "gone.md" "#nowhere" "gone.png" "scripts/no-such-script.sh" "build/Tools/no-such-tool" "Source/Spindrel.h"; do
  if ! grep -qF -- "$expected" <<<"$faults"; then
    echo "FAILED: the check missed the dead name $expected on the broken page; it said:"
    echo "$faults"
    exit 1
  fi
done
if grep -qF -- "real-tool" <<<"$faults" || grep -qF -- "#a-page" <<<"$faults"; then
  echo "FAILED: the check called a real name dead; it said:"
  echo "$faults"
  exit 1
fi

if [ -n "$buildDir" ] && [ ! -d "$buildDir" ]; then
  echo "FAILED: no build folder $buildDir"
  exit 1
fi
if ! check "$PWD" "$buildDir" README.md docs/*.md CHANGELOG.md; then
  echo "FAILED: the documents above name things that do not exist"
  exit 1
fi
[ -z "$buildDir" ] && echo "(paths in build/ not checked: no build folder given)"
echo "check-docs: every name in README.md, CHANGELOG.md and docs/ exists"
