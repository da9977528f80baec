#!/usr/bin/env bash
# Measures the agent against a bare Qt program that shows the same menu-bar strip with the same items and
# nothing else, each on its own Xvfb display and private session bus, and prints agent / bare ratios:
#   - time from exec to the first item drawn (both programs write it through their BenchProbe);
#   - resident memory (VmRSS) 30 s after exec;
#   - wakeups of the main thread in 60 s idle: its voluntary context switches (every return from the
#     event loop's wait counts, whatever woke it: a timer, a posted call, X11 or D-Bus traffic).
# And the agent's own timer firings in that minute, from its probe's count of the timer events its main
# thread delivered, against the target of at most 10.
# The default scenario's browser helper plays from 20 s to 65 s, so the idle minute starts at 70 s.
#
# Usage: bench/agent_vs_bare.sh [BUILD-FOLDER]   (default: build). Exit status 0 when every target is
# met, 1 when one is missed, 2 when the measurement could not run.
# Overrides (seconds): TW_BENCH_RSS_AT=30 TW_BENCH_IDLE_FROM=70 TW_BENCH_IDLE_FOR=60
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd) || exit 2
agent="$build/Tonwell.app/Contents/MacOS/Tonwell"
bare="$build/bench/tonwell_bare_strip"
rss_at=${TW_BENCH_RSS_AT:-30}
idle_from=${TW_BENCH_IDLE_FROM:-70}
idle_for=${TW_BENCH_IDLE_FOR:-60}
first_item_limit=30

fail() {
    echo "agent_vs_bare: $*" >&2
    exit 2
}

# What it needs, by package; it installs nothing itself.
declare -A package_of=([Xvfb]=xvfb [dbus-run-session]=dbus)
missing=()
for tool in "${!package_of[@]}"; do
    command -v "$tool" >/dev/null || missing+=("${package_of[$tool]}")
done
if ((${#missing[@]})); then
    fail "missing ${missing[*]}; install with: sudo apt-get install -y ${missing[*]}"
fi
for program in "$agent" "$bare"; do
    [ -x "$program" ] || fail "no $program; build first: cmake --build $build -j3"
done

work=$(mktemp -d)
cleanup_pids=()
cleanup() {
    # The programs first (by the pids they wrote), then their buses and displays.
    for file in "$work"/*.pid; do
        if [ -s "$file" ]; then kill -TERM "$(cat "$file")" 2>/dev/null || true; fi
    done
    for pid in "${cleanup_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to $2 seconds until file $1 holds a line matching $3; prints the first such line.
await_line() {
    local file=$1 limit=$2 pattern=$3 line
    for ((i = 0; i < limit * 10; i++)); do
        if [ -s "$file" ] && line=$(grep -m1 -- "$pattern" "$file"); then
            echo "$line"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# An Xvfb display of its own for program $1; sets display_$1.
start_display() {
    Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$work/$1.display" >"$work/$1.xvfb.log" 2>&1 &
    cleanup_pids+=($!)
    await_line "$work/$1.display" 10 '[0-9]' >/dev/null || fail "Xvfb did not start: $(cat "$work/$1.xvfb.log")"
    printf -v "display_$1" ':%s' "$(tr -dc 0-9 <"$work/$1.display")"
}

# Starts program $2… as $1 on its display with a fresh home, a private session bus and the probe; the
# program writes its pid and the wall-clock time of its exec (µs) beside the probe file.
launch() {
    local name=$1 display_var="display_$1"
    shift
    mkdir -p "$work/$name/home/.config" "$work/$name/run"
    chmod 700 "$work/$name/run"
    (
        export DISPLAY=${!display_var} QT_QPA_PLATFORM=xcb HOME="$work/$name/home"
        export XDG_CONFIG_HOME="$work/$name/home/.config" XDG_RUNTIME_DIR="$work/$name/run"
        export TW_BENCH_PROBE="$work/$name.probe"
        unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
        # shellcheck disable=SC2016 # expanded by the inner shell
        exec dbus-run-session -- bash -c \
            'echo $$ >"$0.pid"; t=${EPOCHREALTIME//[.,]/}; echo "$t" >"$0.start"; exec "$@"' "$work/$name" "$@"
    ) >"$work/$name.out" 2>"$work/$name.err" &
    cleanup_pids+=($!)
    await_line "$work/$name.start" 10 '[0-9]' >/dev/null || fail "$name did not start: $(cat "$work/$name.err")"
}

pid_of() { cat "$work/$1.pid"; }
start_of() { cat "$work/$1.start"; }

# Microseconds from exec to the first item drawn.
first_item() {
    local line
    line=$(await_line "$work/$1.probe" "$first_item_limit" '^drawn ') ||
        fail "$1 drew no status item within ${first_item_limit} s; its standard error: $(cat "$work/$1.err")"
    echo $((${line#drawn } - $(start_of "$1")))
}

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$(pid_of "$1")/status"; }
switches() { awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$(pid_of "$1")/task/$(pid_of "$1")/status"; }

# Sleeps until $1 seconds after program $2's exec.
sleep_until() {
    local due=$(($(start_of "$2") + $1 * 1000000)) now
    now=${EPOCHREALTIME//[.,]/}
    if ((due > now)); then
        sleep "$(awk -v us=$((due - now)) 'BEGIN { printf "%.3f", us / 1e6 }')"
    fi
}

# Ends program $1 with SIGTERM (its probe writes its counts on the way out).
stop() {
    local pid
    pid=$(pid_of "$1")
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    fail "$1 did not end on SIGTERM"
}

# The probe's "timer" lines of program $1 between $2 and $3 (µs), as "count receiver", busiest first.
timers_between() {
    awk -v from="$2" -v to="$3" '$1 == "timer" && $2 >= from && $2 < to { n[$3]++ }
        END { for (r in n) print n[r], r }' "$work/$1.probe" | sort -rn
}

echo "agent_vs_bare: agent $agent"
start_display agent
start_display bare
launch agent "$agent"
agent_first=$(first_item agent)
# The items the agent shows once it has settled, for the bare strip to show too.
sleep 2
items=$(grep '^items ' "$work/agent.probe" | tail -n1)
items=${items#items }
echo "agent_vs_bare: the agent shows $(awk -F'"name":' '{ print NF - 1 }' <<<"$items") item(s): $items"
launch bare "$bare" "$items"
bare_first=$(first_item bare)

sleep_until "$rss_at" agent
agent_rss=$(rss_kib agent)
sleep_until "$rss_at" bare
bare_rss=$(rss_kib bare)

# One idle minute for both, once both are past their start-up.
later=$(start_of agent)
(($(start_of bare) > later)) && later=$(start_of bare)
idle_start=$((later + idle_from * 1000000))
now=${EPOCHREALTIME//[.,]/}
((idle_start > now)) && sleep "$(awk -v us=$((idle_start - now)) 'BEGIN { printf "%.3f", us / 1e6 }')"
agent_switches=$(switches agent)
bare_switches=$(switches bare)
sleep "$idle_for"
agent_switches=$(($(switches agent) - agent_switches))
bare_switches=$(($(switches bare) - bare_switches))
idle_end=$((idle_start + idle_for * 1000000))

stop agent
stop bare
agent_timers=$(timers_between agent "$idle_start" "$idle_end")
bare_timers=$(timers_between bare "$idle_start" "$idle_end")
agent_timer_count=$(awk '{ n += $1 } END { print n + 0 }' <<<"$agent_timers")
bare_timer_count=$(awk '{ n += $1 } END { print n + 0 }' <<<"$bare_timers")

# name, agent, bare, unit scale, unit, ratio limit (empty: shown only)
verdicts=0
row() {
    awk -v name="$1" -v a="$2" -v b="$3" -v scale="$4" -v unit="$5" -v limit="$6" 'BEGIN {
        ratio = b > 0 ? a / b : (a > 0 ? "inf" : 1)
        verdict = limit == "" ? "" : (ratio != "inf" && ratio <= limit ? "PASS" : "FAIL")
        printf "%-32s %10.1f %-3s %10.1f %-3s %7s  %-8s %s\n", name, a / scale, unit, b / scale, unit,
            ratio == "inf" ? "inf" : sprintf("%.2f", ratio), limit == "" ? "" : "<= " limit, verdict
        exit (verdict == "FAIL")
    }' || verdicts=1
}
echo
printf "%-32s %14s %14s %7s  %-8s %s\n" "agent / bare" "agent" "bare" "ratio" "target" ""
row "time to the first item drawn" "$agent_first" "$bare_first" 1000 ms 1.5
row "resident memory after ${rss_at} s" "$agent_rss" "$bare_rss" 1024 MiB 1.3
row "main-thread wakeups in ${idle_for} s idle" "$agent_switches" "$bare_switches" 1 "" ""
timer_verdict=PASS
# The target is per idle minute.
if ! awk -v n="$agent_timer_count" -v s="$idle_for" 'BEGIN { exit !(n * 60 / s <= 10) }'; then
    timer_verdict=FAIL
    verdicts=1
fi
printf "%-32s %10d %-3s %10d %-3s %7s  %-8s %s\n" "timer firings in ${idle_for} s idle" "$agent_timer_count" "" \
    "$bare_timer_count" "" "" "<= 10/min" "$timer_verdict"
if [ -n "$agent_timers" ]; then
    echo "  the agent's, by receiver:"
    sed 's/^/    /' <<<"$agent_timers"
fi
if ((verdicts)); then
    echo "agent_vs_bare: a target was missed"
else
    echo "agent_vs_bare: every target met"
fi
exit "$verdicts"
