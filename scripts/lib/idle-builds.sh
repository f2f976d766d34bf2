# Sourced by scripts/test: the configurations that build while the suites run.
# The suites leave processors idle much of the time (an end-to-end file mostly
# waits on its programs), so the next builds go on beside them, one after the
# other, under the scheduler's idle policy: they get a processor only when no
# test wants one, and so never slow a suite down. Memory is what they share,
# so they run only where it holds the suites and at least one compiler more,
# with as many compilers as the rest of it holds.
#
#   idle_builds_start <name>...   starts them in that order (tsan, release, bench)
#   idle_build_wait <name>        waits for one, shows its output, fails as it did
#
# Where they cannot run (too little memory, no idle policy) each build runs
# where it is waited for, as it would have without this.

# Memory the suites take at their peak (three end-to-end files with their web
# views and agents, the sanitized unit suites beside them), and a compiler's.
idle_suites_mib=6144
idle_compiler_mib=2560

idle_state=
idle_pid=

idle_run() {
  case $1 in
    tsan) scripts/tsan --build-only ;;
    release) scripts/run --build-only ;;
    bench) scripts/bench --build-only ;;
    *) echo "idle-builds: no build named $1" >&2; return 1 ;;
  esac
}

idle_jobs() {
  local total_kib
  total_kib=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)
  local jobs=$(((total_kib / 1024 - idle_suites_mib) / idle_compiler_mib))
  local processors
  processors=$(nproc)
  ((jobs <= processors)) || jobs=$processors
  echo "$jobs"
}

idle_builds_start() {
  local jobs
  jobs=$(idle_jobs)
  if ((jobs < 1)) || ! chrt --idle 0 true 2>/dev/null; then
    echo "idle-builds: too little memory or no idle scheduling here; each build runs when it is needed"
    return 0
  fi
  idle_state=$(mktemp -d)
  # Its own process group, so that ending it ends every compiler it started,
  # but not its own session: where the kernel groups processes by session
  # (autogroup), a session of its own would get an equal share beside the
  # suites' whatever its policy.
  set -m
  MORVIK_BUILD_JOBS=$jobs chrt --idle 0 ionice -c 3 \
    bash -c '. "$1" && shift && idle_chain "$@"' idle-builds "${BASH_SOURCE[0]}" "$idle_state" "$@" </dev/null &
  idle_pid=$!
  set +m
  trap idle_builds_stop EXIT
  echo "idle-builds: building $* beside the suites, $jobs at once, at idle priority"
}

# In the background process group: each build in turn, its output in <name>.log and
# its end marked <name>.passed or <name>.failed; a failure ends the chain.
idle_chain() {
  local state=$1 name
  shift
  # Their phase lines say where the time went: beside the suites, not waited for.
  export MORVIK_PHASE_LABEL="${MORVIK_PHASE_LABEL:-test} beside the suites"
  for name in "$@"; do
    if ! idle_run "$name" >"$state/$name.log" 2>&1; then
      touch "$state/$name.failed"
      return 1
    fi
    touch "$state/$name.passed"
  done
}

idle_builds_stop() {
  if [[ -n $idle_pid ]] && kill -0 "$idle_pid" 2>/dev/null; then
    kill -- "-$idle_pid" 2>/dev/null || true
    wait "$idle_pid" 2>/dev/null || true
  fi
  [[ -z $idle_state ]] || rm -rf "$idle_state"
}

idle_build_wait() {
  local name=$1
  if [[ -z $idle_state ]]; then
    idle_run "$name"
    return
  fi
  # A build ends with a mark; a chain that died without one failed before it.
  while [[ ! -e $idle_state/$name.passed && ! -e $idle_state/$name.failed ]] && kill -0 "$idle_pid" 2>/dev/null; do
    sleep 1
  done
  [[ ! -e $idle_state/$name.log ]] || cat "$idle_state/$name.log"
  if [[ -e $idle_state/$name.passed ]]; then
    return 0
  fi
  echo "idle-builds: the $name build failed"
  return 1
}
