#!/usr/bin/env bash
# The licence notices of the Qt code that a build compiled, for licenses/Qt of the Windows game:
# chosen from Qt's source tree by what went into the build, never from a list kept by hand, so
# that they follow Qt's configuration.
# Usage: tools/qt-licence-notices.sh QT-SOURCE-TREE COMPILED-SOURCES OUT-DIR
# COMPILED-SOURCES lists the compiled files, one path a line relative to the tree (the Qt build
# keeps it as compiled-sources.txt in its prefix; lines that name no source file are passed
# over). OUT-DIR gets a folder for each part with a licence of its own, every notice in it
# under a .txt name (a double click opens it on Windows), OUT-DIR/folders.txt: one line
# "FOLDER<TAB>what it covers" a folder, for the README, and OUT-DIR/public-domain.txt: the used
# parts in the public domain, which bring no notice.
#
# Used code: the compiled files but those of src/tools and src/testlib (build tools and the test
# library, never in the game); the files of Qt's bundled code (src/3rdparty) that they include,
# as Qt compiles its hash functions, for one, by including their sources, and the bundled data
# that a used module embeds; and Qt's own files that they include outside any #if, as an
# include under #if may be for another platform.
# Bundled code, src/3rdparty/NAME, counts when a used file lies in it: all its licence files go
# to NAME/. Qt's own code under a licence of its own is an entry of a qt_attribution.json outside
# src/3rdparty: it counts when a file it names (Path, Files) is used, or one that names none
# when its folder holds used code, and its LicenseFile goes to a folder named after its place
# (src/corelib/text: corelib-text/).
set -euo pipefail
tree=$(cd "$1" && pwd) compiled=$2 out=$3
mkdir -p "$out"
used=$(mktemp)
trap 'rm -f "$used" "$used".*' EXIT

grep -E '^src/.*\.(c|cc|cpp)$' "$compiled" | grep -Ev '^src/(tools|testlib)/' |
  while IFS= read -r f; do [ -f "$tree/$f" ] && echo "$f"; done | sort -u > "$used.tu"
# The includes of the used files: bundled code at any depth, resolved against the including
# file's folder; Qt's own files outside #if by name.
while IFS= read -r f; do
  awk -v dir="$(dirname "$f")" '
    /^[ \t]*#[ \t]*if/ { depth++ }
    /^[ \t]*#[ \t]*endif/ { depth-- }
    /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
      name = $0; quoted = name ~ /include[ \t]*"/
      sub(/^[^"<]*["<]/, "", name); sub(/[">].*/, "", name)
      n = split(name, part, "/")
      if (quoted && name ~ /3rdparty\//) print dir "/" name
      else {
        if (name ~ /\.(c|cc|cpp)$/) print "source:" part[n]
        if (depth == 0) print "name:" part[n]
      }
    }' "$tree/$f"
done < "$used.tu" > "$used.inc"
find "$tree/src/3rdparty" -type f -printf '%P\n' > "$used.bundled"
{
  cat "$used.tu"
  # Paths with .. taken apart: src/corelib/tools/../../3rdparty/x is src/3rdparty/x.
  grep -v '^[a-z]*:' "$used.inc" | while IFS= read -r p; do realpath -m --relative-to="$tree" "$tree/$p"; done
  # A bundled source included through the include path (#include <cborparser.c>, or in quotes
  # from a folder other than the includer's): found by its name.
  sed -n 's/^source://p' "$used.inc" | sort -u | while IFS= read -r n; do
    grep -E "(^|/)${n//./\\.}\$" "$used.bundled" | sed 's|^|src/3rdparty/|' || true
  done
  # Bundled data that a used module embeds as a resource (Qt Gui's ICC profile): a file of
  # src/3rdparty other than code that the CMakeLists.txt of a used folder or one above names.
  sed 's|/[^/]*$||' "$used.tu" | sort -u | while IFS= read -r d; do
    while [ "$d" != src ] && [ "$d" != . ]; do echo "$d"; d=$(dirname "$d"); done
  done | sort -u | while IFS= read -r d; do
    [ -f "$tree/$d/CMakeLists.txt" ] || continue
    { grep -ohE '[./]*3rdparty/[^" )]+' "$tree/$d/CMakeLists.txt" || true; } | while IFS= read -r p; do
      p=$(realpath -m --relative-to="$tree" "$tree/$d/$p")
      case $p in *.c|*.cc|*.cpp|*.h|*.hpp|*.S) continue ;; esac
      if [ -f "$tree/$p" ]; then echo "$p"; fi
    done
  done
} | sort -u > "$used"
{ sed 's|.*/||' "$used"; sed -n 's/^name://p' "$used.inc"; } | sort -u > "$used.names"
rm -f "$used.tu" "$used.inc"

# The licence file NAME under a name that ends in .txt.
txt_name() {
  case ${1,,} in
    *.txt) echo "$1" ;;
    *) echo "$1.txt" ;;
  esac
}
# The entries of a qt_attribution.json, one line each: "Name<TAB>LicenseFile<TAB>files named".
# Qt writes one key a line, and some files have line breaks inside strings, which a JSON
# reader refuses: the keys are read line by line.
attribution_entries() {
  awk '
    function flush() { if (name != "") print name "\t" licence "\t" files; name = licence = files = "" }
    function value(line) { sub(/^[^:]*:[ \t]*"/, "", line); sub(/"[ \t]*,?[ \t]*$/, "", line); return line }
    /"Id"[ \t]*:/ { flush() }
    /"Name"[ \t]*:/ { name = value($0) }
    /"LicenseFile"[ \t]*:/ { licence = value($0) }
    /"(Path|Files)"[ \t]*:/ { files = files " " value($0) }
    END { flush() }' "$1"
}

: > "$out/folders.txt"
: > "$out/public-domain.txt"
for dir in "$tree"/src/3rdparty/*/; do
  name=$(basename "$dir")
  grep -q "^src/3rdparty/$name/" "$used" || continue
  mkdir -p "$out/$name"
  while IFS= read -r f; do
    target=$out/$name/$(txt_name "$(basename "$f")")
    [ ! -e "$target" ] || { echo "qt-licence-notices: two notices named $(basename "$target") in $name" >&2; exit 1; }
    cp "$f" "$target"
  done < <(find "$dir" -type f \( -name 'LICEN[CS]E*' -o -name '*[-_]LICEN[CS]E*' -o -name 'COPYING*' \
             -o -name 'FTL.TXT' \) | sort)
  covers=$(if [ -f "$dir/qt_attribution.json" ]; then attribution_entries "$dir/qt_attribution.json"; fi |
    cut -f1 | sort -u | paste -sd, - | sed 's/,/, /g')
  # Code in the public domain brings no notice; any other part without one is a fault here.
  if [ -z "$(ls -A "$out/$name")" ]; then
    rmdir "$out/$name"
    grep -q '"License"[ \t]*:[ \t]*"Public Domain"' "$dir/qt_attribution.json" 2>/dev/null ||
      { echo "qt-licence-notices: $name has no licence file" >&2; exit 1; }
    echo "${covers:-$name}" >> "$out/public-domain.txt"
    continue
  fi
  printf '%s\t%s\n' "$name" "${covers:-$name}" >> "$out/folders.txt"
done

while IFS= read -r json; do
  rel=$(dirname "${json#"$tree"/src/}")
  folder=${rel//\//-}
  while IFS=$'\t' read -r name licence files; do
    [ -n "$licence" ] || continue
    hit=""
    # An entry that names no file covers the folder's code.
    if [ -z "${files// /}" ] && grep -q "^src/$rel/[^/]*$" "$used"; then hit=1; fi
    for f in $files; do
      if grep -qxF "$(basename "$f")" "$used.names"; then hit=1; fi
    done
    [ -n "$hit" ] || continue
    licence_path=$(realpath -m --relative-to="$tree" "$(dirname "$json")/$licence")
    case $licence_path in
      src/3rdparty/*) continue ;; # a bundled part's own notice, copied with that part
    esac
    mkdir -p "$out/$folder"
    cp "$tree/$licence_path" "$out/$folder/$(txt_name "$(basename "$licence_path")")"
    printf '%s\t%s\n' "$folder" "$name" >> "$out/folders.txt"
  done < <(attribution_entries "$json")
done < <(find "$tree/src" -name qt_attribution.json -not -path "$tree/src/3rdparty/*" \
           -not -path "$tree/src/tools/*" -not -path "$tree/src/testlib/*" | sort)

# One line a folder, the parts it covers joined.
sort -t$'\t' -k1,1 -s "$out/folders.txt" | awk -F'\t' '
  $1 == last { text = text ", " $2; next }
  { if (last != "") print last "\t" text; last = $1; text = $2 }
  END { if (last != "") print last "\t" text }' > "$out/folders.txt.part"
mv "$out/folders.txt.part" "$out/folders.txt"
