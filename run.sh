#!/usr/bin/env bash
# Installs what is missing, builds Skylore and starts it.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/bootstrap.sh
# Warnings are not errors here: a newer compiler must not stop a user's build.
cmake -S . -B build -G Ninja -DSKYLORE_WERROR=OFF >/dev/null
cmake --build build --parallel 2 --target skylore
exec ./build/src/app/ui/skylore "$@"
