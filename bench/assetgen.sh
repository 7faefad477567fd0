#!/usr/bin/env bash
# bench/assetgen.sh BUILD_DIR: times one full run of the data generator (budget: 15 s of wall time).
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
TIMEFORMAT='assetgen: %R s wall, %U s user, %S s sys (whole data directory)'
time "$build/bin-tools/assetgen" --out "$out/data"
