#!/usr/bin/env bash
# Compiles source files one by one, syntax only, without unity units or
# precompiled headers: the test tree's unity build would hide a file that
# compiles only after its neighbours' includes (a C header that needs <cstdio>
# first, a missing #include). Usage:
#   check-standalone.sh            the .cpp files changed within 12 hours of HEAD's commit
#   check-standalone.sh --all      every .cpp file the build knows
#   check-standalone.sh FILE...    those files
# The opposite fault, a file that compiles alone but not beside the other
# files of its unity unit (two files' anonymous-namespace names clash), is
# checked too: every unit that holds one of those files is compiled, syntax
# only, as a unity build with the benchmarks writes it (the test tree builds
# the libraries' and tests' units, but never the benchmarks').
# Exits non-zero when a file does not compile on its own or in its unit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${DRASK_BUILD_ROOT:-$root/build}/standalone
cd "$root"

# Configure-only trees: one gives each file its own compile command, the
# other each unity unit its own.
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG= -DDRASK_UNITY=OFF \
      -DDRASK_BUILD_BENCH=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake -S "$root" -B "$out-unity" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG= -DDRASK_UNITY=ON \
      -DDRASK_BUILD_BENCH=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

if [ $# -eq 0 ]; then
  if ! git rev-parse --verify -q HEAD >/dev/null; then
    echo "check-standalone: not a git checkout; give files or --all"
    exit 0
  fi
  # The window is dated from HEAD's own commit, so a given tree always checks
  # the same files: a submission's work lies within it.
  since=$(( $(git log -1 --format=%ct HEAD) - 12 * 3600 ))
  mapfile -t files < <(git log --since="@$since" --format= --name-only --diff-filter=AMR HEAD -- '*.cpp' | sort -u)
elif [ "$1" = --all ]; then
  files=(--all)
else
  files=("$@")
fi

python3 - "$out/compile_commands.json" "$out-unity/compile_commands.json" "$root" "${files[@]}" <<'PY'
import json, os, re, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

db_path, unity_path, root, wanted = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
db = {}
for entry in json.load(open(db_path)):
    db.setdefault(os.path.realpath(entry["file"]), entry)
if wanted == ["--all"]:
    files = sorted(db)
else:
    files = []
    for f in wanted:
        path = os.path.realpath(os.path.join(root, f))
        if not os.path.exists(path):
            continue
        if path in db:
            files.append(path)
        else:
            print(f"check-standalone: {os.path.relpath(path, root)} is in no target of this build; not checked")

# The unity units that include one of the files (a unit names its files from
# the source root).
checked = set(files)
units = []
for entry in json.load(open(unity_path)):
    unit = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if "/unity/" not in unit or unit in db:
        continue
    try:
        text = open(unit).read()
    except OSError:
        continue
    held = {os.path.realpath(os.path.join(root, m)) for m in re.findall(r'^#include "([^"]+)"', text, re.M)}
    if held & checked:
        db[unit] = entry
        units.append(unit)
files += sorted(units)

def check(path):
    args = shlex.split(db[path]["command"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c":
            continue
        out.append(a)
    out.append("-fsyntax-only")
    r = subprocess.run(out, cwd=db[path]["directory"], capture_output=True, text=True)
    return path, r.returncode, r.stderr

failed = 0
with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
    for path, code, err in pool.map(check, files):
        if code != 0:
            failed += 1
            how = "in its unity unit" if path in units else "on its own"
            print(f"check-standalone: {os.path.relpath(path, root)} does not compile {how}:\n{err[:4000]}")
print(f"check-standalone: {len(files) - len(units)} files alone and {len(units)} unity units checked, {failed} failed")
sys.exit(1 if failed else 0)
PY
