#!/usr/bin/env bash
# check_package.sh BUILD_DIR [CPACK]: builds the Debian package from BUILD_DIR
# into a folder of its own and checks what it holds.
set -euo pipefail
build="$1"
cpack="${2:-cpack}"

for tool in "$cpack" dpkg-deb dpkg-shlibdeps appstreamcli; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

out="$build/package-test"
rm -rf "$out"
mkdir -p "$out"
trap 'rm -rf "$out"' EXIT
"$cpack" -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 || {
  cat "$out/cpack.log"
  exit 1
}
deb=$(ls "$out"/*.deb)
echo "package: $(basename "$deb")"

failed=0
contents=$(dpkg-deb -c "$deb")
for path in \
  ./usr/bin/quillmoor \
  ./usr/bin/quillmoor-cli \
  ./usr/libexec/quillmoor/quillmoor-decoder \
  ./usr/share/applications/quillmoor.desktop \
  ./usr/share/icons/hicolor/scalable/apps/quillmoor.svg \
  ./usr/share/icons/hicolor/256x256/apps/quillmoor.png \
  ./usr/share/metainfo/org.quillmoor.Quillmoor.metainfo.xml; do
  if grep -q " $path\$" <<<"$contents"; then
    echo "ok: $path"
  else
    echo "MISSING: $path"
    failed=1
  fi
done

# The dependencies found by dpkg-shlibdeps: Qt's widgets and libvips at least.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libqt6widgets6 libvips42 libc6; do
  if ! grep -q "$library" <<<"$depends"; then
    echo "MISSING dependency: $library"
    failed=1
  fi
done

# The icon is a 256-pixel PNG; the metadata passes the validator offline.
dpkg-deb -x "$deb" "$out/root"
png="$out/root/usr/share/icons/hicolor/256x256/apps/quillmoor.png"
if [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ] ||
   [ "$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ')" != " 0 0 1 0 0 0 1 0" ]; then
  echo "BAD: the icon is not a 256 x 256 PNG"
  failed=1
fi
if ! appstreamcli validate --no-net "$out/root/usr/share/metainfo/org.quillmoor.Quillmoor.metainfo.xml"; then
  echo "BAD: appstreamcli refuses the metadata"
  failed=1
fi
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$out/root/usr/share/applications/quillmoor.desktop" || failed=1
fi

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "the package holds what it should"
