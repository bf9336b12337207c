#!/usr/bin/env bash
# check-package.sh [BUILD_DIR]: validates the files a desktop installation reads besides
# the programs (the desktop entry, the software-centre metainfo offline, the manual pages),
# then builds the Debian package as a Release build of the programs in BUILD_DIR (default
# build/package) and checks it as Debian does: lintian reports no error and no warning, the
# changelog's newest entry is the package's version, and every program is hardened
# (position-independent, full RELRO with BIND_NOW, a non-executable stack, the stack
# protector and fortified functions).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/package}

echo "== desktop-file-validate"
desktop-file-validate resources/korvel-diagnost.desktop

echo "== appstreamcli validate"
appstreamcli validate --no-net --pedantic --explain resources/ru.korvel.diagnost.metainfo.xml

version=$(sed -n 's/^project([^)]*VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
release=$(grep -o '<release version="[^"]*"' resources/ru.korvel.diagnost.metainfo.xml | head -1 | cut -d'"' -f2)
if [ "$version" != "$release" ]; then
  echo "check-package: metainfo's newest release is $release, the project is $version" >&2
  exit 1
fi

echo "== manual pages"
for page in packaging/man/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings" >&2
    exit 1
  fi
done

echo "== Debian package ($dir)"
# The programs only (no tests, no benchmarks), hardened, whatever the folder held before.
options=(-DCMAKE_BUILD_TYPE=Release -DKORVEL_TESTS=OFF -DKORVEL_BENCH=OFF -DKORVEL_SANITIZE=OFF
  -DKORVEL_FUZZ=OFF -DKORVEL_HARDENING=ON -DKORVEL_WERROR=ON)
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
else
  cmake -S . -B "$dir" "${options[@]}" >/dev/null
fi
rm -f "$dir"/*.deb
if ! cmake --build "$dir" --target package -j"$(nproc)" >"$dir/package-build.log" 2>&1; then
  cat "$dir/package-build.log" >&2
  echo "check-package: the package did not build" >&2
  exit 1
fi
debs=("$dir"/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "check-package: expected one package in $dir, found: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}
echo "$deb"

package_version=$(dpkg-deb -f "$deb" Version)
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)
if [ "$package_version" != "$changelog_version" ] || [ "${package_version%-*}" != "$version" ]; then
  echo "check-package: the package is $package_version, the changelog's newest entry" \
    "$changelog_version, the project $version" >&2
  exit 1
fi

echo "== lintian"
# Errors and warnings fail; what lintian only notes (I:) is shown.
status=0
report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || status=$?
[ -n "$report" ] && echo "$report"
if [ "$status" -ne 0 ] || grep -q '^[EW]: ' <<<"$report"; then
  echo "check-package: lintian found errors or warnings in $deb" >&2
  exit 1
fi

echo "== hardening"
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
failed=0
for program in "$unpacked"/usr/bin/*; do
  name=$(basename "$program")
  header=$(readelf -hW "$program")
  segments=$(readelf -lW "$program")
  dynamic=$(readelf -dW "$program")
  symbols=$(readelf --dyn-syms -W "$program")
  missing=()
  grep -q 'Type: *DYN' <<<"$header" || missing+=("PIE")
  grep -q 'GNU_RELRO' <<<"$segments" || missing+=("RELRO")
  grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || missing+=("BIND_NOW")
  grep -Eq 'GNU_STACK.* RW ' <<<"$segments" || missing+=("non-executable stack")
  grep -q '__stack_chk_fail' <<<"$symbols" || missing+=("stack protector")
  # _FORTIFY_SOURCE turns the checkable C library calls into their _chk forms.
  grep -Eq '__[a-z0-9_]+_chk(@|$| )' <<<"$symbols" || missing+=("fortified functions")
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "check-package: $name is built without: ${missing[*]}" >&2
    failed=1
  else
    echo "$name: PIE, RELRO, BIND_NOW, stack protector, fortified"
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "check-package: clean"
