#!/usr/bin/env bash
# Builds the module (scripts/build.sh) and runs examples/demo.js.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
echo "demo: node examples/demo.js"
node examples/demo.js
