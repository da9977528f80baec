# Shared by the program tests: a private session bus, a temporary HOME, starting and stopping programs.
# Sourced, never run by itself.

build=$1
agent="$build/Tonwell.app/Contents/MacOS/Tonwell"
settings="$build/Tonwell.app/Contents/Helpers/Tonwell Settings.app/Contents/MacOS/Tonwell Settings"
export QT_QPA_PLATFORM=offscreen

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs the calling script again on a private session bus.
if [ -z "${TW_PRIVATE_BUS:-}" ]; then
    TW_PRIVATE_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

scratch=$(mktemp -d)
started=()
# A failing check must not leave a program running: it would hold the test's output open.
cleanup() {
    local p
    for p in "${started[@]}"; do
        kill -KILL "$p" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# A fresh, empty HOME (and runtime folder) for the next program.
fresh_home() {
    local dir
    dir=$(mktemp -d "$scratch/home.XXXXXX")
    mkdir -m 700 "$dir/run"
    export HOME="$dir" XDG_RUNTIME_DIR="$dir/run"
    unset XDG_CONFIG_HOME
}

# start_program <executable>: starts it with stderr captured; sets $pid and $stderr once it handles SIGTERM.
start_program() {
    stderr=$(mktemp "$scratch/stderr.XXXXXX")
    "$1" 2>"$stderr" &
    pid=$!
    started+=("$pid")
    for _ in $(seq 200); do
        # SIGTERM is bit 15 of the caught-signals mask.
        local mask
        mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
        if [ -n "$mask" ] && (((0x$mask >> 14) & 1)); then
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    cat "$stderr" >&2
    fail "$1 did not come up"
}

# stop_program <signal>: sends it to $pid and checks a clean exit: status 0, nothing on stderr.
stop_program() {
    kill -s "$1" "$pid"
    for _ in $(seq 400); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        fail "still running 20 s after SIG$1"
    fi
    local status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { cat "$stderr" >&2; fail "exit status $status after SIG$1"; }
    [ ! -s "$stderr" ] || { cat "$stderr" >&2; fail "unexpected output on stderr"; }
}
