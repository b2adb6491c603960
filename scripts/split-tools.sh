#!/usr/bin/env bash
# One-off: the change that runs it deletes it.
# Splits tools/ into sub-folders by purpose and rewrites every path that names
# a moved file: CMake files, #includes, scripts, tests, fuzz and bench sources,
# docs, comments. Run it at the root of a clean checkout, after the branches
# that edit tools/ are merged:
#
#   bash scripts/split-tools.sh
#
# Sub-folders:
#   tools/content/    builders of the shipped data and their writers and descriptions
#   tools/movie/      movie writers (byte and bit encodings, tag bodies, the trace movie)
#   tools/probes/     programs that ctest runs and whose output it matches
#   tools/seeds/      fuzz seed and corpus generators, and generators of small fixtures
#   tools/reference/  independent reference implementations that compute test tables
#
# A file it cannot classify stops it before anything moves: add a rule below.
# Nothing is committed; review with "git status" and "git diff -M", build,
# run the tests, then commit.
set -euo pipefail

die() { echo "tools-move: $*" >&2; exit 1; }

[ -d tools ] && [ -f CMakeLists.txt ] && [ -d .git -o -f .git ] || die "run it at the root of a checkout"
git diff --quiet && git diff --cached --quiet || die "the checkout has uncommitted changes"
command -v perl >/dev/null || die "perl is needed"

subs=(content movie probes seeds reference)
for s in "${subs[@]}"; do
  [ -e "tools/$s" ] && die "tools/$s exists already: has the split run before?"
done

classify() {
  case "$1" in
    # Folder markers stay where they are.
    .keep|.gitkeep)
      echo stay ;;
    # Shipped-data builders, their writers and descriptions.
    make_level_main.cpp|level_writer.*|levels|make_anim_main.cpp|anim_writer.*|anims|\
    make_textures_main.cpp|texture_writer.*|make_fx_main.cpp|drfx_writer.*|fx|\
    make_effects_main.cpp|effect_writer.*|make_default_texture.py|make_sound_data.cpp|\
    make_ui_movies_main.cpp|ui_movies.*|make_character_anims.py)
      echo content ;;
    movie_writer.*|movie_*_writer.*|trace_movie_writer.*)
      echo movie ;;
    *_probe_main.cpp|probe_process.h|sample_game_probe.h|headless_level_scripts.h|scripted_input.*|\
    minimal_action_tables.h|movie_run_main.cpp|html_dump_main.cpp)
      echo probes ;;
    make_*_seeds.*|make_*_corpus.*|make_dds_fixtures.py|make_test_font.py|make_mp3_tone.py|make_vertex_buffers.py)
      echo seeds ;;
    *_reference.py|mv_random_table.py|make_string_method_cases.py|make_escape_fixture.py|make_case_tables.py)
      echo reference ;;
    *) echo "" ;;
  esac
}

# Top-level entries of tools/ that git tracks.
mapfile -t entries < <(git ls-files tools | sed -E 's|^tools/([^/]+).*|\1|' | sort -u)
[ ${#entries[@]} -gt 0 ] || die "git tracks nothing in tools/"

declare -A dest stem_dest
unknown=()
for e in "${entries[@]}"; do
  d=$(classify "$e")
  if [ -z "$d" ]; then unknown+=("$e"); continue; fi
  [ "$d" = stay ] && continue
  dest[$e]=$d
  if [ -d "tools/$e" ]; then stem=$e; else stem=${e%.*}; fi
  if [ -n "${stem_dest[$stem]:-}" ] && [ "${stem_dest[$stem]}" != "$d" ]; then
    die "tools/$stem.* would be split between tools/${stem_dest[$stem]} and tools/$d"
  fi
  stem_dest[$stem]=$d
done
if [ ${#unknown[@]} -gt 0 ]; then
  printf 'tools-move: no rule for tools/%s\n' "${unknown[@]}" >&2
  die "classify the files above in classify() first; nothing was moved"
fi

# 1. Move.
for s in "${subs[@]}"; do mkdir -p "tools/$s"; done
for e in "${!dest[@]}"; do git mv "tools/$e" "tools/${dest[$e]}/$e"; done

# 2. Rewrite every reference to an old path: "tools/<stem>" followed by
#    anything but a name character becomes "tools/<sub>/<stem>". "devtools/"
#    and the new paths never match (a letter or a sub-folder stands before
#    the stem).
map=""
for stem in "${!stem_dest[@]}"; do map+="$stem=${stem_dest[$stem]};"; done
export DRASK_TOOLS_MAP=$map
pattern='(?<![\w.-])tools/(STEMS)(?![\w-])'
stems=$(printf '%s|' "${!stem_dest[@]}"); stems=${stems%|}
export DRASK_TOOLS_RE=${pattern/STEMS/$stems}
mapfile -d '' -t files < <(git ls-files -z | xargs -0 grep -lIZP "$DRASK_TOOLS_RE" || true)
if [ ${#files[@]} -gt 0 ]; then
  perl -pi -e '
    BEGIN { %d = map { split /=/ } grep { length } split /;/, $ENV{DRASK_TOOLS_MAP}; $re = qr/$ENV{DRASK_TOOLS_RE}/; }
    s/$re/"tools\/$d{$1}\/$1"/ge;
  ' "${files[@]}"
fi

# 2b. Keep #include blocks sorted as .clang-format wants: only the lines of
#     the rewritten includes are formatted, nothing else in the file.
if command -v clang-format >/dev/null && [ -f .clang-format ]; then
  while IFS= read -r f; do
    lines=$( (grep -n '^#include "tools/' "$f" || true) | cut -d: -f1 | sed 's/.*/--lines=&:&/' | tr '\n' ' ')
    if [ -n "$lines" ]; then clang-format -i --style=file $lines "$f"; fi
  done < <(git diff --name-only -- '*.cpp' '*.h' '*.inc'; git ls-files -- 'tools/*/*.cpp' 'tools/*/*.h')
else
  echo "tools-move: clang-format is missing: the moved includes keep their old order" >&2
fi

# 3. Scripts that find the root from their own place are one folder deeper now.
for s in "${subs[@]}"; do
  while IFS= read -r -d '' f; do
    case "$f" in
      *.py)
        perl -pi -e '
          s/os\.path\.dirname\(__file__\), "\.\."/os.path.dirname(__file__), "..", ".."/g;
          s/os\.path\.join\(here, "\.\."/os.path.join(here, "..", ".."/g;
          s/os\.path\.dirname\(os\.path\.dirname\(os\.path\.abspath\(__file__\)\)\)/os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))/g;
        ' "$f" ;;
      *.sh)
        perl -pi -e 's/\$\(dirname "\$0"\)\/\.\.(?!\/\.\.)/\$(dirname "\$0")\/..\/../g' "$f" ;;
    esac
  done < <(find "tools/$s" -maxdepth 1 -type f \( -name '*.py' -o -name '*.sh' \) -print0)
done

# 4. Globs over a group ("tools/make_*_seeds.*") name its folder; the docs
#    name each group's folder.
mapfile -d '' -t globbed < <(git ls-files -z | xargs -0 grep -lIZP '(?<![\w.-])tools/make_\*_(seeds|corpus)' || true)
if [ ${#globbed[@]} -gt 0 ]; then
  perl -pi -e 's/(?<![\w.-])tools\/make_\*_(seeds|corpus)/tools\/seeds\/make_*_$1/g' "${globbed[@]}"
fi
if [ -f docs/data-formats.md ]; then
  perl -pi -e '
    s/^### Content builders$/### Content builders (`tools\/content\/`)/;
    s/^### Movie writers$/### Movie writers (`tools\/movie\/`)/;
    s/^### Probes that tests run$/### Probes that tests run (`tools\/probes\/`)/;
    s/^### Seed and corpus generators$/### Seed and corpus generators (`tools\/seeds\/`)/;
    s/^### Reference implementations$/### Reference implementations (`tools\/reference\/`)/;
  ' docs/data-formats.md
fi

# 5. Checks: no old path is left, and the docs still match the tree.
status=0
if git grep -nIP "$DRASK_TOOLS_RE" >/dev/null; then
  echo "tools-move: old paths remain:" >&2
  git grep -nIP "$DRASK_TOOLS_RE" >&2
  status=1
fi
# Paths found from a script's own place that the rules above did not cover.
left=$(grep -nE '__file__|dirname "\$0"|BASH_SOURCE' tools/*/*.py tools/*/*.sh 2>/dev/null |
       grep -vE '"\.\.", "\.\."|/\.\./\.\.|dirname\(os\.path\.dirname\(os\.path\.dirname|^[^:]+:[0-9]+:here = ' || true)
if [ -n "$left" ]; then
  echo "tools-move: check these lines by hand (a path relative to the script):" >&2
  echo "$left" >&2
fi
if [ -f cmake/CheckDocs.cmake ]; then
  cmake -DDRASK_SOURCE_DIR="$PWD" -P cmake/CheckDocs.cmake || status=1
fi
for s in "${subs[@]}"; do
  printf '  tools/%-10s %3d files\n' "$s/" "$(git ls-files "tools/$s" | wc -l)"
done
[ $status -eq 0 ] || die "the split is done but needs the fixes above"
echo "tools-move: done; review with 'git status' and 'git diff -M', build everything, run the tests, then commit"
