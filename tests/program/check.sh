# The shell tests' counting, sourced by each of them:
#   check DESCRIPTION COMMAND...   runs the command and reports ok or FAILED
#   finish                         prints "N passed, N failed" and gives the status
failures=0
passes=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
    passes=$((passes + 1))
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
finish() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}
