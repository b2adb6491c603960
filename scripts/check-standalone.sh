#!/usr/bin/env bash
# Compiles source files one by one, syntax only, without unity units or
# precompiled headers: the test tree's unity build would hide a file that
# compiles only after its neighbours' includes (a C header that needs <cstdio>
# first, a missing #include). Usage:
#   check-standalone.sh            the .cpp files changed within 12 hours of HEAD's commit
#   check-standalone.sh --all      every .cpp file the build knows
#   check-standalone.sh FILE...    those files
# Exits non-zero when a file does not compile on its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${DRASK_BUILD_ROOT:-$root/build}/standalone
cd "$root"

# A configure-only tree gives each file its own compile command.
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG= -DDRASK_UNITY=OFF \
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

python3 - "$out/compile_commands.json" "$root" "${files[@]}" <<'PY'
import json, os, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

db_path, root, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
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
            print(f"check-standalone: {os.path.relpath(path, root)} does not compile on its own:\n{err[:4000]}")
print(f"check-standalone: {len(files) - failed} of {len(files)} files compile on their own")
sys.exit(1 if failed else 0)
PY
