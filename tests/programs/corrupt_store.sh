#!/usr/bin/env bash
# A settings file that cannot be parsed: each program starts and quits cleanly, and the file is kept aside
# with its bytes, whether the configuration folder comes from XDG_CONFIG_HOME or from HOME.
set -euo pipefail
source "$(dirname "$0")/common.bash"

garbage='<?xml version="1.0"?><plist version="1.0"><dict><key>devices</key><data>AAAA'

for program in "$agent" "$settings"; do
    for where in home xdg; do
        fresh_home
        config="$HOME/.config"
        if [ "$where" = xdg ]; then
            config="$HOME/xdg-config"
            export XDG_CONFIG_HOME="$config"
        fi
        file="$config/tonwell/com.marbleford.tonwell.plist"
        mkdir -p "$(dirname "$file")"
        printf '%s' "$garbage" >"$file"

        start_program "$program"
        for _ in $(seq 200); do
            [ -e "$file" ] || break
            sleep 0.05
        done
        stop_program TERM

        # The agent writes its status afresh; the unreadable bytes themselves are gone from the path.
        [ ! -e "$file" ] || [ "$(cat "$file")" != "$garbage" ] ||
            fail "$(basename "$program") ($where): the unreadable file is still in place"
        aside=("$file".corrupt-*)
        [ "${#aside[@]}" -eq 1 ] && [ -f "${aside[0]}" ] || fail "$(basename "$program") ($where): no file kept aside"
        [ "$(cat "${aside[0]}")" = "$garbage" ] || fail "$(basename "$program") ($where): kept file differs"
        # The agent logs one line about it; the settings program keeps no log file.
        log="$HOME/Library/Logs/Tonwell/Tonwell.log"
        if [ "$program" = "$agent" ]; then
            [ "$(grep -c ' ERROR settings file could not be read, kept aside as ' "$log")" -eq 1 ] ||
                fail "agent ($where): not one log line about the file"
            grep -q ' INFO Tonwell .* started on macOS ' "$log" || fail "agent ($where): no start line"
        else
            [ ! -e "$log" ] || fail "settings program ($where): wrote the agent's log"
        fi
    done
done
echo "ok"
