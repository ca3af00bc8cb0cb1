#!/usr/bin/env bash
# lumicrate-cmd: exit codes, printed results and messages, and arguments from standard input.
set -euo pipefail
cmd="$1"
export XDG_DATA_HOME
XDG_DATA_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_DATA_HOME"' EXIT

expect() {  # expect EXIT_CODE EXPECTED_OUTPUT -- COMMAND...
  local code="$1" expected="$2" output status=0
  shift 3
  output="$("$@")" || status=$?
  if [[ "$status" != "$code" || "$output" != "$expected" ]]; then
    echo "FAILED: $* -> exit $status, output: $output (expected exit $code, output: $expected)" >&2
    exit 1
  fi
}

expect 0 '{"prompts":[],"folders":[],"templates":[],"stylePresets":[],"preferences":{},"histories":{}}' -- "$cmd" load_app_data
[[ -f "$XDG_DATA_HOME/com.quillbin.desktop/quillbin.sqlite" ]] || { echo "FAILED: no database" >&2; exit 1; }
expect 1 '"invalid args `prompts` for command `save_prompts`: command save_prompts missing required key prompts"' -- "$cmd" save_prompts '{}'
expect 1 '"command nope not found"' -- "$cmd" nope
expect 0 'null' -- sh -c "echo '{\"prompts\":[{\"title\":\"T\",\"id\":\"a\"}]}' | \"$cmd\" save_prompts -"
expect 0 '{"prompts":[{"id":"a","title":"T"}],"folders":[],"templates":[],"stylePresets":[],"preferences":{},"histories":{}}' -- "$cmd" load_app_data
expect 2 '' -- "$cmd"

# Beside a running application (which holds the library's lock), a change comes with a warning;
# a read does not.
warning='lumicrate-cmd: Lumicrate is running on this library; its next save may replace this change.'
lock="$XDG_DATA_HOME/com.quillbin.desktop/lumicrate.lock"
expect 0 "$warning|null" -- flock "$lock" sh -c "\"$cmd\" save_preference '{\"key\":\"k\",\"value\":1}' 2>&1 | paste -sd '|'"
expect 0 '{"indexeddbMigrated":false}' -- flock "$lock" sh -c "\"$cmd\" get_migration_status 2>&1"
expect 0 'null' -- sh -c "\"$cmd\" save_preference '{\"key\":\"k\",\"value\":2}' 2>&1"
echo "lumicrate-cmd: all checks passed"
