#!/bin/sh
# The brovix: link handler starts only the programs of the suite, with the link as one argument.
set -u
here=$(CDPATH= cd -- "$(dirname -- "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$here/../brovix-url-handler" "$dir/"
cat > "$dir/bxClients" <<'PROG'
#!/bin/sh
printf '%s|' "$@" > "$(dirname "$0")/called"
PROG
chmod +x "$dir/bxClients"
fail=0
check() { # name, expected exit status, link
  rm -f "$dir/called"
  "$dir/brovix-url-handler" "$3" 2>/dev/null
  rc=$?
  if [ "$rc" -ne "$2" ]; then echo "FAIL $1: exit $rc, expected $2"; fail=1; fi
}
check "clients in any case" 0 'BROVIX:bxclients?cmd=goto&cmplnt_id=17'
[ "$(cat "$dir/called" 2>/dev/null)" = 'BROVIX:bxclients?cmd=goto&cmplnt_id=17|' ] || { echo "FAIL the link is the one argument"; fail=1; }
check "a name outside the suite" 2 'brovix:sh?x=1'
[ -e "$dir/called" ] && { echo "FAIL something ran"; fail=1; }
check "a path as the name" 2 'brovix:../bxClients?x=1'
check "shell text in the name" 2 'brovix:bxClients;touch${IFS}x?y'
check "not a brovix link" 2 'http://example.org/'
check "a suite program that is not installed" 1 'brovix:bxAdmin'
exit $fail
