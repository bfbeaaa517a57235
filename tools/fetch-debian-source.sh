#!/usr/bin/env bash
# Fetches Debian's source package PACKAGE of VERSION (.dsc, upstream and Debian tarballs) into
# DEST, as apt-get source does, through a private sources list and state folder in STATE: the
# machine's apt setup stays as it is. A file already in DEST with the right checksum is not
# fetched again.
# Usage: tools/fetch-debian-source.sh PACKAGE VERSION DEST STATE
set -euo pipefail
package=$1 version=$2 dest=$3 state=$4
mkdir -p "$state/sources.list.d" "$state/lists/partial" "$state/archives/partial" "$dest"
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
