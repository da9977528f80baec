#!/usr/bin/env bash
# shellcheck disable=SC2154,SC2317 # measure.sh sets the figures <name>_first and <name>_rss, and calls launch_<name>
# Measures the settings program against a bare Qt window of the same size with the same widgets in Qt's
# own form (tonwell_bare_settings), each on its own Xvfb display and private session bus, and prints
# settings / bare ratios:
#   - time from exec to the window's first paint (both programs write it through their BenchProbe), the
#     median of several starts;
#   - resident memory (VmRSS) 10 s after exec;
#   - wakeups of the main thread in 60 s idle with the window open: its voluntary context switches.
# And the settings program's wakeups per idle minute against the target of at most 70 (its agent link
# re-reads the status once a second; nothing else should wake it), with its timer firings by receiver.
# The settings program runs alone, as on a Mac whose agent is not running.
#
# Usage: bench/settings_vs_bare.sh [BUILD-FOLDER]   (default: build). Exit status 0 when every target is
# met, 1 when one is missed, 2 when the measurement could not run.
# Overrides: TW_BENCH_RSS_AT=10 TW_BENCH_IDLE_FROM=15 TW_BENCH_IDLE_FOR=60 (seconds), TW_BENCH_STARTS=5
# (starts of each program for the time to the first paint).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd) || exit 2
settings="$build/Tonwell.app/Contents/Helpers/Tonwell Settings.app/Contents/MacOS/Tonwell Settings"
bare="$build/bench/tonwell_bare_settings"
rss_at=${TW_BENCH_RSS_AT:-10}
idle_from=${TW_BENCH_IDLE_FROM:-15}
idle_for=${TW_BENCH_IDLE_FOR:-60}
starts=${TW_BENCH_STARTS:-5}
first_item_limit=30

bench=settings_vs_bare
# shellcheck source=bench/measure.sh
source "$root/bench/measure.sh"
for program in "$settings" "$bare"; do
    [ -x "$program" ] || fail "no $program; build first: cmake --build $build -j3"
done

launch_settings() { launch "$1" "$settings"; }
launch_bare() { launch "$1" "$bare"; }

echo "settings_vs_bare: settings $settings"
start_display settings
start_display bare
launch_both settings bare
median_first_items settings bare
rss_when_due settings bare

# One idle minute for both, once both are past their start-up.
settings_switches=0 bare_switches=0
idle_minute settings bare

stop settings
stop bare
settings_timers=$(timers_between settings "$idle_start" "$idle_end")

echo
printf "%-32s %14s %14s %7s  %-8s %s\n" "settings / bare" "settings" "bare" "ratio" "target" ""
row "first paint (median of $starts)" "$settings_first" "$bare_first" 1000 ms 1.5
row "resident memory after ${rss_at} s" "$settings_rss" "$bare_rss" 1024 MiB 1.3
row "main-thread wakeups in ${idle_for} s idle" "$settings_switches" "$bare_switches" 1 "" ""
per_minute_verdict "$settings_switches" 70
printf "%-32s %10s %-3s %10s %-3s %7s  %-8s %s\n" "settings wakeups per idle minute" "$per_minute" "" "" "" "" \
    "<= 70" "$verdict"
if [ -n "$settings_timers" ]; then
    echo "  the settings program's timer firings in the idle minute, by receiver:"
    sed 's/^/    /' <<<"$settings_timers"
fi
finish
