#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the screenshots need.
# Only what is missing is installed; runs as root, or through sudo otherwise.
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache g++ clang libclang-rt-14-dev clang-tidy clang-format
  qt6-base-dev qt6-serialport-dev qt6-translations-l10n libgl-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth imagemagick xdotool fonts-dejavu-core
  desktop-file-utils appstream dpkg-dev file man-db
  qt6-charts-dev libqt6opengl6-dev poppler-utils ser2net
  locales lintian
  dbus at-spi2-core python3-pyatspi qt6ct gnome-themes-extra qt6-gtk-platformtheme
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The tests also run as our users' desktops do: a Russian locale formats with a comma.
LOCALES=(ru_RU.UTF-8 en_US.UTF-8 de_DE.UTF-8)
need=()
for l in "${LOCALES[@]}"; do
  norm=$(echo "${l%%.*}.utf8")
  locale -a 2>/dev/null | grep -qx "$norm" || need+=("$l")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "Generating locales: ${need[*]}"
  for l in "${need[@]}"; do
    grep -q "^$l UTF-8" /etc/locale.gen 2>/dev/null || echo "$l UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  done
  $SUDO locale-gen >/dev/null
fi
