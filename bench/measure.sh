# shellcheck shell=bash disable=SC2154,SC2034 # shares variables with the sourcing script both ways
# Shared by the measurements that hold one of our programs against a bare Qt program: each program on
# its own Xvfb display, private session bus and empty home, writing what it measures through its
# BenchProbe (SimDesktop/BenchProbe.h). Sourced; the sourcing script sets `bench` (its name, for
# messages) before it.
: "${bench:?set bench before sourcing measure.sh}"

fail() {
    echo "$bench: $*" >&2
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

# Starts program $2… as $1 ("agent" or "bare", or either with "-n" for one of several starts) on its display
# with a fresh home, a private session bus and the probe; the program writes its pid and the wall-clock
# time of its exec (µs) beside the probe file.
launch() {
    local name=$1 display_var="display_${1%%-*}"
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

# Microseconds from exec to the first drawing (a strip's first item, a window's first paint).
first_item() {
    local line
    line=$(await_line "$work/$1.probe" "$first_item_limit" '^drawn ') ||
        fail "$1 drew nothing within ${first_item_limit} s; its standard error: $(cat "$work/$1.err")"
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

# The idle minute of programs $1 and $2, from $idle_from seconds after the later of their starts, for
# $idle_for seconds: sets idle_start and idle_end (µs) and <name>_switches, the voluntary context switches
# of each one's main thread in it.
idle_minute() {
    local later a b
    later=$(start_of "$1")
    (($(start_of "$2") > later)) && later=$(start_of "$2")
    idle_start=$((later + idle_from * 1000000))
    now=${EPOCHREALTIME//[.,]/}
    ((idle_start > now)) && sleep "$(awk -v us=$((idle_start - now)) 'BEGIN { printf "%.3f", us / 1e6 }')"
    a=$(switches "$1")
    b=$(switches "$2")
    sleep "$idle_for"
    printf -v "$1_switches" '%s' $(($(switches "$1") - a))
    printf -v "$2_switches" '%s' $(($(switches "$2") - b))
    idle_end=$((idle_start + idle_for * 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Starts programs $1 and $2 each through its function launch_<name> (given the run's name) and waits for
# their first drawing: the two that run for the memory and the idle minute.
launch_both() {
    local name
    for name in "$1" "$2"; do
        "launch_$name" "$name"
        first_item "$name" >/dev/null
    done
}

# The time to the first drawing varies with the machine's load: starts $1 and $2 $starts times each, in
# turns so that both see the same load, and sets <name>_first to the median.
median_first_items() {
    local n name
    local -A firsts=()
    for ((n = 1; n <= starts; n++)); do
        for name in "$1" "$2"; do
            "launch_$name" "$name-$n"
            firsts[$name]+="$(first_item "$name-$n") "
            stop "$name-$n"
        done
    done
    for name in "$1" "$2"; do
        printf -v "${name}_first" '%s' "$(xargs -n1 <<<"${firsts[$name]}" | median)"
    done
}

# Sets <name>_rss of programs $1 and $2 to their resident memory $rss_at seconds after each one's exec.
rss_when_due() {
    local name
    for name in "$1" "$2"; do
        sleep_until "$rss_at" "$name"
        printf -v "${name}_rss" '%s' "$(rss_kib "$name")"
    done
}

# A line of the table: name, ours, bare, unit scale, unit, ratio limit (empty: shown only). Sets
# `verdicts` to 1 when the limit is missed.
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

# Sets `verdict` to PASS when $1 events in the idle $idle_for seconds come to at most $2 a minute, and to
# FAIL (with `verdicts` 1) otherwise; `per_minute` to their rate.
per_minute_verdict() {
    per_minute=$(awk -v n="$1" -v s="$idle_for" 'BEGIN { printf "%.0f", n * 60 / s }')
    verdict=PASS
    if ! awk -v n="$1" -v s="$idle_for" -v limit="$2" 'BEGIN { exit !(n * 60 / s <= limit) }'; then
        verdict=FAIL
        verdicts=1
    fi
}

# The last line, and the exit status: 0 when every target was met, 1 when one was missed.
finish() {
    if ((verdicts)); then
        echo "$bench: a target was missed"
    else
        echo "$bench: every target met"
    fi
    exit "$verdicts"
}
