#!/usr/bin/env bash
# Both programs register the kit's fonts at launch from their bundle's Resources folder: with the files
# in place they say nothing; with one missing they name it on the console, once.
set -euo pipefail
source "$(dirname "$0")/common.bash"

settings_in() { # <bundle>
    echo "$1/Contents/Helpers/Tonwell Settings.app/Contents/MacOS/Tonwell Settings"
}

for program in "$agent" "$settings"; do
    for font in InstrumentSans-SemiBold GeistMono-Medium; do
        [ -f "$(dirname "$(dirname "$program")")/Resources/$font.ttf" ] || fail "$program: no $font.ttf in its Resources"
    done
    fresh_home
    start_program "$program"
    stop_program TERM
done

copy="$scratch/Tonwell.app"
cp -a "$build/Tonwell.app" "$copy"
rm "$copy/Contents/Resources/InstrumentSans-SemiBold.ttf" \
    "$copy/Contents/Helpers/Tonwell Settings.app/Contents/Resources/InstrumentSans-SemiBold.ttf"
for program in "$copy/Contents/MacOS/Tonwell" "$(settings_in "$copy")"; do
    fresh_home
    start_program "$program"
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { cat "$stderr" >&2; fail "$program: exit status $status"; }
    [ "$(cat "$stderr")" = "Verdel: font InstrumentSans-SemiBold.ttf is missing from the bundle" ] ||
        { cat "$stderr" >&2; fail "$program: not the one missing-font line"; }
done
echo "ok"
