#!/usr/bin/env bash
# Installs the Debian 12 packages Quillmoor needs, only those that are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  # the window tests make the platform's accessibility active (Qt's private headers)
  qt6-base-private-dev
  # translations: lupdate and lrelease with their CMake functions, and Qt's own
  qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
  libvips-dev libvips-tools libraw-dev
  # HEIC and AVIF (libheif with its HEVC and AV1 decoders) and JPEG XL, read
  # through libvips; libheif-dev for the tests that write HEIC thumbnails
  libheif1 libheif-dev libjxl0.7
  # the password's verifier hash (Argon2id)
  libsodium-dev
  # the decoder helper's system call filter
  libseccomp-dev
  libgtest-dev libbenchmark-dev libssl-dev
  fonts-liberation2
  libmagickcore-6.q16-6-extra
  xvfb xauth imagemagick
  # the placement test: a window manager on its own X server, read through xcb
  openbox libxcb1-dev
  # the Debian package and its check: dpkg-shlibdeps, the AppStream validator
  dpkg-dev appstream
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
