#!/bin/sh
# Answers like a switch asked for its ports, for the tests of the hardware-script runner.
# The first argument picks the answer; "args" prints each further argument on a line of its own,
# "state" answers that the port named by the next argument is on, "scan" answers for the ports
# named by the next two, and "lines" prints each further argument as a reply line.
mode=$1
shift
case "$mode" in
  ports)
    printf 'Gi0/1 | uplink | trunk | 1\n'
    printf 'Gi0/2|client 2||0\n'
    printf 'Gi0/3|client 3\n'
    ;;
  state) printf '%s||x|1\n' "$1" ;;
  scan)
    printf '%s|uplink|x|1\n' "$1"
    printf 'eth1|d|x|0\neth5|d|x|1\neth3|d|x|7\neth4|d|x\n'
    printf '%s|t|x|1\n' "$2"
    ;;
  lines) printf '%s\n' "$@" ;;
  error) printf 'error: no answer from %s\n' "$1" ;;
  long) printf 'ERROR:'; i=0; while [ $i -lt 294 ]; do printf 'x'; i=$((i + 1)); done ;;
  empty) ;;
  fail) echo 'partial'; exit 3 ;;
  args) echo "argc=$#"; for a in "$@"; do printf '<%s>\n' "$a"; done ;;
esac
