#!/usr/bin/env bash
# The C sources the WebAssembly build compiles itself, from Debian's source packages of the
# same versions the native build links: Qhull (convex hulls) and Nettle (SHA-256). They go to
# third_party/debian/ (not committed); a folder already there is kept.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=third_party/debian
want=(qhull nettle)
have=1
for p in "${want[@]}"; do [ -f "$dest/$p.stamp" ] || have=0; done
[ "$have" = 1 ] && exit 0

# apt's own lists and sources stay untouched: a private list of the source index is made here.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/lists/partial" "$work/parts"
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
cat >"$work/parts/sources.sources" <<SRC
Types: deb-src
URIs: $(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
# A machine with the classic sources.list: take its first Debian mirror.
if ! grep -q '^URIs: .' "$work/parts/sources.sources"; then
  mirror=$(awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list)
  sed -i "s|^URIs:.*|URIs: $mirror|" "$work/parts/sources.sources"
fi
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/parts" -o "Dir::State::Lists=$work/lists")
echo "fetching the sources of ${want[*]} (Debian source packages)" >&2
apt-get "${apt_opts[@]}" -qq update
mkdir -p "$dest"
for p in "${want[@]}"; do
  # The version the native build links, so that both builds compute the same.
  case "$p" in
    qhull) bin=libqhull-r8.0 ;;
    nettle) bin=libnettle8 ;;
  esac
  version=$(dpkg-query -W -f='${source:Version}' "$bin" 2>/dev/null || true)
  (cd "$work" && apt-get "${apt_opts[@]}" -qq source --download-only "$p${version:+=$version}" >/dev/null 2>&1 ||
     apt-get "${apt_opts[@]}" -qq source --download-only "$p" >/dev/null)
  orig=$(ls "$work"/"${p}"_*.orig.tar.* | head -n 1)
  rm -rf "${dest:?}/$p"
  mkdir -p "$dest/$p"
  tar -xf "$orig" -C "$dest/$p" --strip-components=1
  basename "$orig" >"$dest/$p.stamp"
done
