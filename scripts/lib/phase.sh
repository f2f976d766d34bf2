# Sourced by the scripts that run in CI: `phase <name> <command...>` runs the
# command and says how long it took, so a slow phase shows in every log. The
# lines read "<label>: phase <name> took N s", the label being the calling
# script's name unless MORVIK_PHASE_LABEL names one (.ci/run sets "ci" for
# everything it calls). A failing command ends the caller as before.
phase() {
  local name=$1 started=$SECONDS
  shift
  "$@"
  echo "${MORVIK_PHASE_LABEL:-${0##*/}}: phase $name took $((SECONDS - started)) s"
}
