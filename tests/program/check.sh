# The shell tests' counting, sourced by each of them:
#   check DESCRIPTION COMMAND...   runs the command and reports ok or FAILED
#   finish                         prints "N passed, N failed" and gives the status
#   $xvfb_options                  the virtual X server's options after its screen, for
#                                  xvfb-run -s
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

# No TCP, and no reset when the server's last client leaves: a reset (after a short xdotool
# call, say) refuses a program that connects meanwhile ("could not connect to display").
xvfb_options="-noreset -nolisten tcp"
