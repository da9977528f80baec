#!/usr/bin/env bash
# The bundle tree is complete, and both programs start from it and quit cleanly on SIGTERM and SIGINT.
set -euo pipefail
source "$(dirname "$0")/common.bash"

# info_string <Info.plist> <key>: the string value that follows the key.
info_string() {
    grep -A1 "<key>$2</key>" "$1" | sed -n 's:.*<string>\(.*\)</string>.*:\1:p'
}

check_bundle() { # <bundle> <executable> <identifier>
    [ -x "$1/Contents/MacOS/$2" ] || fail "no program $1/Contents/MacOS/$2"
    [ -d "$1/Contents/Resources" ] || fail "no $1/Contents/Resources"
    local info="$1/Contents/Info.plist"
    [ "$(info_string "$info" CFBundleIdentifier)" = "$3" ] || fail "$info: identifier is not $3"
    [ "$(info_string "$info" CFBundleExecutable)" = "$2" ] || fail "$info: executable is not $2"
    [ -n "$(info_string "$info" CFBundleShortVersionString)" ] || fail "$info: no short version"
    [ -n "$(info_string "$info" CFBundleVersion)" ] || fail "$info: no version"
}
check_bundle "$build/Tonwell.app" Tonwell com.marbleford.tonwell
check_bundle "$build/Tonwell.app/Contents/Helpers/Tonwell Settings.app" "Tonwell Settings" \
    com.marbleford.tonwell.settings

for program in "$agent" "$settings"; do
    for signal in TERM INT; do
        fresh_home
        start_program "$program"
        stop_program "$signal"
        log="$HOME/Library/Logs/Tonwell/Tonwell.log"
        if [ "$program" = "$agent" ]; then
            grep -q ' INFO Tonwell .* started on macOS ' "$log" || fail "agent: no start line in its log"
            ! grep -q ' ERROR ' "$log" || fail "agent: the log holds an error"
        fi
    done
done

# Both at once, as a user runs them.
fresh_home
start_program "$agent"
agent_pid=$pid agent_stderr=$stderr
start_program "$settings"
stop_program TERM
pid=$agent_pid stderr=$agent_stderr
stop_program TERM
echo "ok"
