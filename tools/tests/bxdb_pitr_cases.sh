#!/usr/bin/env bash
# Point-in-time recovery: a cluster archiving its WAL, a base backup, a payment before the chosen
# time and one after it; the cluster recovered up to that time holds the first payment only, and
# works as the original did (its settings, the job engine's trigger). Any set-up failure fails.
set -u
src=$(cd "$(dirname "$0")/../.." && pwd)
bxdb=$src/tools/bxdb
parent=$(mktemp -d /tmp/bxdb-pitr.XXXXXX)
chmod 755 "$parent"
export BROVIX_DATA=$parent/data BROVIX_DB_FAST=1
unset BROVIX_DB_SOURCES
failed=0
passed=0
out=$parent/out

cleanup() {
  BROVIX_DATA=$parent/pitr "$bxdb" stop >/dev/null 2>&1
  "$bxdb" stop >/dev/null 2>&1
  rm -rf "$parent"
}
trap cleanup EXIT

fatal() { echo "FAILED (set-up): $*"; [ -s "$out" ] && sed 's/^/    /' "$out" | tail -30; exit 1; }
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
q() { "$bxdb" psql -X -q -v ON_ERROR_STOP=1 -d office -tA -c "$1"; }
pq() { BROVIX_DATA=$parent/pitr "$bxdb" psql -X -q -v ON_ERROR_STOP=1 -d office -tA -c "$1"; }
paid() { echo "select count(*) from joper where remark = '$1'"; }

mkdir -p "$parent/new" && cp -r "$src/db" "$parent/new/db" && chmod -R a+rX "$parent/new" || fatal "copying db/"
export BROVIX_DB_SOURCES=$parent/new/db
"$bxdb" init >"$out" 2>&1 || fatal "bxdb init"
"$bxdb" start >"$out" 2>&1 || fatal "bxdb start"
"$bxdb" load office >"$out" 2>&1 || fatal "bxdb load"

"$bxdb" base-backup "$parent/base0" >"$out" 2>&1
check "a base backup without archiving is refused" grep -q "archives no WAL" "$out"
"$bxdb" archive "$parent/wal" >"$out" 2>&1 || fatal "bxdb archive"
check "archiving is on" test "$(q "show archive_mode")" = on
"$bxdb" base-backup "$parent/base" >"$out" 2>&1 || fatal "bxdb base-backup"
check "the base backup is a whole data folder" test -f "$parent/base/PG_VERSION" -a -f "$parent/base/backup_label"
check "the base backup leaves no partial folder" test -z "$(ls -A "$parent" | grep partial)"

q "call bvx_add_account_payment(43, 111.11, timestamp '2026-12-10 10:00', 'before the chosen time')" >"$out" 2>&1 \
  || fatal "the first payment"
# The chosen time: the server's clock after the first payment's commit, before the second begins.
chosen=$(q "select clock_timestamp()::text") || fatal "the server's time"
q "call bvx_add_account_payment(43, 222.22, timestamp '2026-12-11 10:00', 'after the chosen time')" >"$out" 2>&1 \
  || fatal "the second payment"
# The segment holding the second payment goes to the archive.
seg=$(q "select pg_walfile_name(pg_switch_wal())") || fatal "switching the WAL"
for i in $(seq 600); do [ -f "$parent/wal/$seg" ] && break; sleep 0.1; done
[ -f "$parent/wal/$seg" ] || fatal "the segment $seg never reached the archive"

"$bxdb" recover "$parent/base" "$parent/wal" "$chosen" "$parent/pitr" >"$out" 2>&1
rc=$?
check "the recovery succeeds" test $rc -eq 0
[ $rc -eq 0 ] || sed 's/^/    /' "$out" | tail -10
check "the recovered cluster has the payment before the chosen time" test "$(pq "$(paid 'before the chosen time')")" = 1
check "and not the one after it" test "$(pq "$(paid 'after the chosen time')")" = 0
check "the original keeps both" test "$(q "$(paid 'before the chosen time')") $(q "$(paid 'after the chosen time')")" = "1 1"
check "the recovered database has its settings" test "$(pq "show search_path")" = "brovix, oracle, pg_catalog, public"
check "the recovered database has the job engine's trigger" \
  test "$(pq "select count(*) from pg_trigger where tgname = 'bvx_fixed_step'")" = 1
check "the recovered cluster archives nothing into the original's folder" test "$(pq "show archive_mode")" = off
pq "call bvx_add_account_payment(43, 3.33, timestamp '2026-12-12 10:00', 'in the recovered cluster')" >"$out" 2>&1
check "the recovered cluster takes payments" test "$(pq "$(paid 'in the recovered cluster')")" = 1
check "which the original does not see" test "$(q "$(paid 'in the recovered cluster')")" = 0

echo "bxdb pitr: $passed passed, $failed failed"
[ $failed -eq 0 ]
