#!/usr/bin/env bash
# shellcheck disable=SC2154,SC2317 # measure.sh sets the figures <name>_first and <name>_rss, and calls launch_<name>
# Measures the agent against a bare Qt program that shows the same menu-bar strip with the same items and
# nothing else, each on its own Xvfb display and private session bus, and prints agent / bare ratios:
#   - time from exec to the first item drawn (both programs write it through their BenchProbe), the
#     median of several starts;
#   - resident memory (VmRSS) 30 s after exec;
#   - wakeups of the main thread in 60 s idle: its voluntary context switches (every return from the
#     event loop's wait counts, whatever woke it: a timer, a posted call, X11 or D-Bus traffic).
# And the agent's own timer firings in that minute, from its probe's count of the timer events its main
# thread delivered, against the target of at most 10.
# The default scenario's browser helper plays from 20 s to 65 s, so the idle minute starts at 70 s.
# The agent starts as a user's usual launch: the guide was done, so it opens no settings program (with
# TW_BENCH_FIRST_LAUNCH=1 it starts as the first launch does).
#
# Usage: bench/agent_vs_bare.sh [BUILD-FOLDER]   (default: build). Exit status 0 when every target is
# met, 1 when one is missed, 2 when the measurement could not run.
# Overrides: TW_BENCH_RSS_AT=30 TW_BENCH_IDLE_FROM=70 TW_BENCH_IDLE_FOR=60 (seconds), TW_BENCH_STARTS=5
# (starts of each program for the time to the first item).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd) || exit 2
agent="$build/Tonwell.app/Contents/MacOS/Tonwell"
bare="$build/bench/tonwell_bare_strip"
rss_at=${TW_BENCH_RSS_AT:-30}
idle_from=${TW_BENCH_IDLE_FROM:-70}
idle_for=${TW_BENCH_IDLE_FOR:-60}
starts=${TW_BENCH_STARTS:-5}
first_item_limit=30

bench=agent_vs_bare
# shellcheck source=bench/measure.sh
source "$root/bench/measure.sh"
for program in "$agent" "$bare"; do
    [ -x "$program" ] || fail "no $program; build first: cmake --build $build -j3"
done

# Starts the agent as $1: a usual launch, not the first (the guide was done).
launch_agent() {
    if [ -z "${TW_BENCH_FIRST_LAUNCH:-}" ]; then
        mkdir -p "$work/$1/home/.config/tonwell"
        cat >"$work/$1/home/.config/tonwell/com.marbleford.tonwell.plist" <<'PLIST'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>onboardingDone</key><true/></dict></plist>
PLIST
    fi
    launch "$1" "$agent"
}

launch_bare() { launch "$1" "$bare" "$items"; }

echo "agent_vs_bare: agent $agent"
start_display agent
start_display bare
launch_agent agent
first_item agent >/dev/null
# The items the agent shows once it has settled, for the bare strip to show too.
sleep 2
items=$(grep '^items ' "$work/agent.probe" | tail -n1)
items=${items#items }
echo "agent_vs_bare: the agent shows $(awk -F'"square":' '{ print NF - 1 }' <<<"$items") item(s): $items"
launch_bare bare
first_item bare >/dev/null
median_first_items agent bare
rss_when_due agent bare

# One idle minute for both, once both are past their start-up.
agent_switches=0 bare_switches=0
idle_minute agent bare

stop agent
stop bare
agent_timers=$(timers_between agent "$idle_start" "$idle_end")
bare_timers=$(timers_between bare "$idle_start" "$idle_end")
agent_timer_count=$(awk '{ n += $1 } END { print n + 0 }' <<<"$agent_timers")
bare_timer_count=$(awk '{ n += $1 } END { print n + 0 }' <<<"$bare_timers")

echo
printf "%-32s %14s %14s %7s  %-8s %s\n" "agent / bare" "agent" "bare" "ratio" "target" ""
row "first item drawn (median of $starts)" "$agent_first" "$bare_first" 1000 ms 1.5
row "resident memory after ${rss_at} s" "$agent_rss" "$bare_rss" 1024 MiB 1.3
row "main-thread wakeups in ${idle_for} s idle" "$agent_switches" "$bare_switches" 1 "" ""
per_minute_verdict "$agent_timer_count" 10
printf "%-32s %10d %-3s %10d %-3s %7s  %-8s %s\n" "timer firings in ${idle_for} s idle" "$agent_timer_count" "" \
    "$bare_timer_count" "" "" "<= 10/min" "$verdict"
if [ -n "$agent_timers" ]; then
    echo "  the agent's, by receiver:"
    sed 's/^/    /' <<<"$agent_timers"
fi
finish
