#!/usr/bin/env bash
# Style checks over our C++ sources; any finding fails.
#   tools/lint.sh format               clang-format --dry-run -Werror over every source
#   tools/lint.sh tidy [BUILD]         clang-tidy on the sources changed since main
#   tools/lint.sh tidy --all [BUILD]   clang-tidy on every source
#   tools/lint.sh tidy --list [--all]  only name the sources it would check
# clang-tidy needs BUILD's compile_commands.json (default: build). On main
# itself "changed" means the last commit; without history to compare with,
# every source is checked. A changed header brings in the sources that
# include it. Each file costs seconds (the JSON library alone is a large
# header), so the whole tree is left to --all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Our C++ sources: everything git tracks outside the page's dependencies.
sources() { git ls-files -- '*.cpp' '*.hpp' ':!:ui/**'; }

format() {
  sources | xargs -r clang-format --dry-run -Werror
  echo "clang-format: $(sources | wc -l) files as formatted"
}

# Sources clang-tidy can see on this machine: ours that are in BUILD's compile
# database (the Windows files are built only by the cross build).
tidy_candidates() {
  local build=$1
  grep -o '"file": *"[^"]*"' "$build/compile_commands.json" | sed 's/.*"\([^"]*\)"$/\1/' | sed "s|^$root/||" |
    grep -E '^(src|tools)/.*\.cpp$' | sort -u || true
}

changed_files() {
  local base=""
  if git rev-parse -q --verify main >/dev/null && [ "$(git rev-parse HEAD)" != "$(git rev-parse main)" ]; then
    base=$(git merge-base HEAD main)
  elif git rev-parse -q --verify HEAD~1 >/dev/null; then
    base=HEAD~1
  else
    return 1
  fi
  { git diff --name-only "$base" --; git ls-files --others --exclude-standard -- src tools; } | sort -u
}

# The sources that include header $1 (a path under src/), directly or
# through other headers.
includers() {
  local queue=("$1") seen=" " h f
  while ((${#queue[@]})); do
    h=${queue[0]}
    queue=("${queue[@]:1}")
    [[ $seen == *" $h "* ]] && continue
    seen+="$h "
    for f in $(git grep -lF "#include \"$h\"" -- 'src/*' 'tools/*' || true); do
      case $f in
        *.cpp) echo "$f" ;;
        src/*.hpp) queue+=("${f#src/}") ;;
      esac
    done
  done
}

tidy() {
  local all=0 list=0 build=build
  for a in "$@"; do
    case $a in
      --all) all=1 ;;
      --list) list=1 ;;
      *) build=$a ;;
    esac
  done
  [ -f "$build/compile_commands.json" ] || { echo "lint.sh: no $build/compile_commands.json (configure first)" >&2; exit 2; }
  local files=() candidates changed f g
  candidates=$(tidy_candidates "$build")
  if ((all == 0)) && changed=$(changed_files); then
    for f in $changed; do
      case $f in
        *.cpp) grep -qx -- "$f" <<<"$candidates" && files+=("$f") ;;
        src/*.hpp)
          for g in $(includers "${f#src/}"); do grep -qx -- "$g" <<<"$candidates" && files+=("$g"); done ;;
      esac
    done
    mapfile -t files < <(printf '%s\n' "${files[@]+"${files[@]}"}" | sed '/^$/d' | sort -u)
  else
    mapfile -t files <<<"$candidates"
  fi
  if ((${#files[@]} == 0)); then
    echo "clang-tidy: no changed sources to check"
    return 0
  fi
  if ((list)); then
    printf '%s\n' "${files[@]}"
    return 0
  fi
  echo "clang-tidy: ${#files[@]} file(s)"
  # Non-zero on any finding: .clang-tidy makes every warning an error.
  local status=0 log
  log=$(mktemp)
  run-clang-tidy -quiet -j"${JOBS:-2}" -p "$build" "${files[@]/#/$root/}" >"$log" 2>&1 || status=$?
  grep -v -e '^clang-tidy-[0-9]* ' -e '^[0-9]* warnings\? generated' -e '^Suppressed [0-9]* warnings' \
    -e '^Use -header-filter' -e '^Running clang-tidy' -e '^ *$' "$log" || true
  rm -f "$log"
  ((status == 0)) && echo "clang-tidy: no findings"
  return "$status"
}

case ${1:-} in
  format) format ;;
  tidy) shift; tidy "$@" ;;
  *) echo "usage: tools/lint.sh format | tidy [--all] [--list] [BUILD]" >&2; exit 2 ;;
esac
