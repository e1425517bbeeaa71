#!/bin/sh
# Puts a printer of the private CUPS scheduler into a fault, as an operator
# meets it at the counter. Run under with-cupsd.sh (it needs CUPS_SERVER and
# that script's "stop" and "fail" devices):
#   cups-faults.sh stopped QUEUE REASON   the queue is stopped with REASON as
#                                         its message ("paused"); jobs wait
#   cups-faults.sh out-of-paper QUEUE     a new queue whose device reports
#                                         media-empty-error and stops it at
#                                         its first job ("Out of paper in
#                                         tray 2"); the job waits
#   cups-faults.sh failing QUEUE          a new queue whose device fails every
#                                         job, which is aborted (abort-job)
#   cups-faults.sh removed QUEUE          the queue is deleted with its jobs
set -eu
[ -n "${CUPS_SERVER:-}" ] || { echo "cups-faults.sh: run under tests/printing/with-cupsd.sh" >&2; exit 2; }
kind=${1:-}
queue=${2:-}
[ -n "$queue" ] || { echo "usage: cups-faults.sh stopped|out-of-paper|failing|removed QUEUE [REASON]" >&2; exit 2; }
case $kind in
  stopped) cupsdisable -r "${3:?cups-faults.sh stopped QUEUE REASON}" "$queue" ;;
  out-of-paper) lpadmin -p "$queue" -E -v stop:/ -m raw 2>/dev/null ;;
  failing) lpadmin -p "$queue" -E -v fail:/ -m raw -o printer-error-policy=abort-job 2>/dev/null ;;
  removed) lpadmin -x "$queue" ;;
  *) echo "cups-faults.sh: unknown fault $kind" >&2; exit 2 ;;
esac
