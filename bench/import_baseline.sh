#!/usr/bin/env bash
# Times the vault's import of 50 photographs of 4000 x 3000 against a shell
# loop that does the same work with stock tools (a thumbnail with
# vipsthumbnail, then the thumbnail and the original each encrypted with
# openssl's Blowfish-CBC), on the same files in the same run; then the
# listing of a folder of 2000 pictures.
#
#   bench/import_baseline.sh [BUILD_DIR]     (default: build)
#
# build/bench/import_bench makes the same comparison on one and two
# processors, with the pictures' own time taken inside the import, and
# build/bench/list_bench times listing in a vault of 22,200 pictures.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
bench="$build/bench/vault_bench"
[ -x "$bench" ] || { echo "build vault_bench first: $bench" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
pics="$work/pictures"
mkdir -p "$pics" "$work/loop"

# One photograph-like picture (smooth shapes, fine grain; about 3.8 MB at
# quality 90), copied 50 times.
vips perlin "$work/p.v" 4000 3000 --cell-size 256
vips linear "$work/p.v" "$work/p8.v" 100 128 --uchar
vips gaussnoise "$work/n.v" 4000 3000 --sigma 12
vips add "$work/p8.v" "$work/n.v" "$work/s.v"
vips bandjoin "$work/s.v $work/s.v $work/p8.v" "$work/rgb.v"
vips cast "$work/rgb.v" "$work/rgbu.v" uchar
vips copy "$work/rgbu.v" "$work/srgb.v" --interpretation srgb
vips jpegsave "$work/srgb.v" "$pics/photo-01.jpg" --Q 90
rm -f "$work"/*.v
for i in $(seq -w 2 50); do cp "$pics/photo-01.jpg" "$pics/photo-$i.jpg"; done
count=$(ls "$pics" | wc -l)
sync

key=000102030405060708090a0b0c0d0e0f
iv=0001020304050607
loop() {
    for f in "$pics"/*.jpg; do
        name="$(basename "$f" .jpg)"
        vipsthumbnail "$f" --size x100 -o "$work/loop/${name}-tn.jpg[Q=80]"
        openssl enc -bf-cbc -provider legacy -provider default -K "$key" -iv "$iv" \
            -in "$work/loop/${name}-tn.jpg" -out "$work/loop/${name}.tmb"
        openssl enc -bf-cbc -provider legacy -provider default -K "$key" -iv "$iv" \
            -in "$f" -out "$work/loop/${name}.dat"
    done
}
export -f loop
export pics work key iv
rate() {  # pictures per second over a command's wall time
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v n="$count" -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", n / (b - a) }'
}

echo "pictures: $count x 4000x3000 JPEG, $(du -h "$pics/photo-01.jpg" | cut -f1) each"
echo "shell loop, one core: $(rate taskset -c 0 bash -c loop) pictures/s"
rm -rf "$work/loop"/*
echo "shell loop, all cores: $(rate bash -c loop) pictures/s"
echo "vault import, one core: $(taskset -c 0 "$bench" import "$pics")"
echo "vault import, all cores: $("$bench" import "$pics")"
"$bench" list 2000
