#!/usr/bin/env bash
# Builds the Debian package quovel_VERSION_ARCH.deb with dpkg-buildpackage from a copy of the
# source tree in a scratch folder, and puts it into OUTPUT_DIR (the current folder unless
# given). The version is the one in CMakeLists.txt's project() line; debian/changelog is
# written from it. Prints the package's path on the last line.
# Usage: scripts/package.sh [OUTPUT_DIR]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-.}" && cd "${1:-.}" && pwd)
bash "$src/scripts/deps.sh" package

version=$(sed -n 's/^project(quovel VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt's project() line" >&2; exit 1; }
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/quovel-$version
mkdir "$tree"

# The tree's own files: in a git checkout those git knows or would add (build folders and
# other ignored files stay out), otherwise everything but build folders.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard) |
    while IFS= read -r -d '' file; do
      [ -e "$src/$file" ] || [ -L "$src/$file" ] && printf '%s\0' "$file"
    done | tar -C "$src" --null --no-recursion -T - -cf - | tar -C "$tree" -xf -
else
  tar -C "$src" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tree" -xf -
fi

# One entry for this version, dated by the last commit where there is one, so that a build of
# the same commit gives the same package.
maintainer=$(sed -n 's/^Maintainer: //p' "$tree/debian/control")
date=$(git -C "$src" log -1 --format=%cD 2>/dev/null || date -R)
cat >"$tree/debian/changelog" <<CHANGELOG
quovel ($version) unstable; urgency=medium

  * Quovel $version.

 -- $maintainer  $date
CHANGELOG

echo "Building quovel $version for $arch in $scratch" >&2
if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
  >"$scratch/build.log" 2>&1; then
  tail -n 40 "$scratch/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed" >&2
  exit 1
fi
deb=quovel_${version}_${arch}.deb
cp "$scratch/$deb" "$out/$deb"
echo "$out/$deb"
