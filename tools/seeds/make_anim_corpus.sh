#!/usr/bin/env bash
# Writes the animation fuzzing corpus (fuzz/corpus/anim) with make_anim:
#     bash tools/seeds/make_anim_corpus.sh build/test/bin/make_anim
# One small file per layout (versions 0 to 3, a later version, no magic), the
# record variants, and the sample hero.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
make_anim=${1:?usage: make_anim_corpus.sh <make_anim>}
out=$root/fuzz/corpus/anim
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

body='transform 1 0 3 0 1 4
sprite arm 10
  frame tex arm01 xform 2 0 1 0 3 2
  kind 0
  frame tex arm02 hidden
sprite leg 12
  frame tex leg01
ref body 24
  refframe
    use arm 0 depth 2 group 5 xform 1 0 -5 0 1 0
    use leg 1 depth 7 percents 50 100 100 100 amounts 127 0 0 0
    use body 0 depth 9
  refframe
    use leg 0
ref - 30
ref loop 10
  refframe
    use loop2 0
ref loop2 10
  refframe
    use loop 0
    use arm 0'
for v in 0 1 2 3 7; do
  printf 'version %s\n%s\n' "$v" "$body" > "$tmp/v$v.txt"
  "$make_anim" "$tmp/v$v.txt" "$out/version$v.canim"
done
printf 'nomagic\n%s\n' "$body" > "$tmp/nomagic.txt"
"$make_anim" "$tmp/nomagic.txt" "$out/nomagic.canim"
printf 'version 3\nsprite twice 10\n  frame a b\nsprite twice 5\n  frame c d\n  frame e f\n' > "$tmp/twice.txt"
"$make_anim" "$tmp/twice.txt" "$out/repeated_name.canim"
"$make_anim" "$root/tools/content/anims/hero.txt" "$out/hero.canim"
