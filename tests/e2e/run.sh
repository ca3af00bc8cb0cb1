#!/usr/bin/env bash
# Runs the end-to-end tests against a built tree: tests/e2e/run.sh [BUILD_DIR] (default: build).
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build_dir="${1:-build}"
case "$build_dir" in
  /*) ;;
  *) build_dir="$repo_root/$build_dir" ;;
esac

if [[ ! -x "$build_dir/lumicrate-automation" ]]; then
  echo "run.sh: $build_dir/lumicrate-automation is missing; build it first (ninja -C $build_dir)" >&2
  exit 1
fi
for tool in xvfb-run node WebKitWebDriver; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "run.sh: $tool is not installed" >&2
    exit 1
  fi
done

cd "$repo_root"
export LUMICRATE_BUILD_DIR="$build_dir"
status=0
xvfb-run -a -s "-screen 0 1920x1080x24" node --test --test-concurrency=1 tests/e2e/ || status=$?
exit "$status"
