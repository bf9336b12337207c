#!/usr/bin/env bash
# Validates the files a desktop installation reads besides the programs: the desktop
# entry, the software-centre metainfo (offline: screenshots are not fetched) and the
# manual pages; checks that the metainfo's newest release is the project's version.
set -euo pipefail
cd "$(dirname "$0")/.."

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
echo "check-package: clean"
