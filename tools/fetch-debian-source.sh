#!/usr/bin/env bash
# Puts Debian's source package PACKAGE of VERSION (.dsc, upstream and Debian tarballs) into DEST.
# In the unpacked source archive of the Windows game (mox/ beside PACKAGE/) it is taken from
# PACKAGE/, checked against its .dsc, without the network. Otherwise it is fetched as apt-get
# source does, through a private sources list and state folder in STATE: the machine's apt setup
# stays as it is. A file already in DEST with the right checksum is not fetched again.
# Usage: tools/fetch-debian-source.sh PACKAGE VERSION DEST STATE
set -euo pipefail
package=$1 version=$2 dest=$3 state=$4
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$dest"

beside=$(cd "$top/.." && pwd)/$package
if compgen -G "$beside/*.dsc" >/dev/null; then
  dsc=$(ls "$beside/"*.dsc)
  archived=$(sed -n 's/^Version: //p' "$dsc")
  if [ "$archived" != "$version" ]; then
    echo "fetch-debian-source: the archive holds $package $archived, this machine's build takes $version;" \
         "install the packages of version $archived (apt-cache showsrc $package lists what it builds)" >&2
    exit 1
  fi
  echo "fetch-debian-source: the source of $package $version from $beside" >&2
  # The files the .dsc lists, with their checksums (dpkg-source --no-check skips that).
  sums=$(mktemp)
  sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc" | awk '{print $1 "  " $3}' > "$sums"
  (cd "$beside" && sha256sum --quiet -c "$sums") ||
    { rm -f "$sums"; echo "fetch-debian-source: the files in $beside do not match $(basename "$dsc")" >&2; exit 1; }
  cp "$dsc" "$dest/"
  awk '{print $2}' "$sums" | while IFS= read -r f; do cp "$beside/$f" "$dest/"; done
  rm -f "$sums"
  exit 0
fi

mkdir -p "$state/sources.list.d" "$state/lists/partial" "$state/archives/partial"
# Debian 12's suites (bookworm), the release the project builds on, as source entries; they hold
# the source of the host's packages of the versions asked for.
cat > "$state/sources.list.d/debian-source.sources" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
rm -f "$state/sources.list.d/qt-source.sources"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$state/sources.list.d"
          -o "Dir::State::Lists=$state/lists" -o "Dir::Cache::archives=$state/archives"
          -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
echo "fetch-debian-source: fetching the source of $package $version" >&2
apt-get "${apt_opts[@]}" -qq update >&2
(cd "$dest" && apt-get "${apt_opts[@]}" -qq source --download-only "$package=$version") >&2
