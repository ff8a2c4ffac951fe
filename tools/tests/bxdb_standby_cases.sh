#!/usr/bin/env bash
# tools/bxdb's standby and pooler on a cluster of their own (no schema: a table of the test's).
set -u
bxdb=$(cd "$(dirname "$0")/.." && pwd)/bxdb
parent=$(mktemp -d /tmp/bxdb-standby.XXXXXX)
chmod 755 "$parent"
export BROVIX_DATA=$parent/data BROVIX_DB_FAST=1
sb=$parent/sb
failed=0
passed=0
out=$parent/out

cleanup() {
  "$bxdb" pooler stop >/dev/null 2>&1
  "$bxdb" standby "$sb" stop >/dev/null 2>&1
  "$bxdb" stop >/dev/null 2>&1
  rm -rf "$parent"
}
trap cleanup EXIT

# expect CODE PATTERN -- command...: the exit code is CODE (or any non-zero for "fail") and the
# output matches PATTERN.
expect() {
  local want=$1 pattern=$2; shift 3
  local rc=0
  "$@" >"$out" 2>&1 || rc=$?
  local ok=1
  if [ "$want" = fail ]; then [ $rc -ne 0 ] || ok=0; else [ $rc -eq "$want" ] || ok=0; fi
  grep -qiE -- "$pattern" "$out" || ok=0
  if [ $ok -eq 1 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $* (exit $rc, wanted $want and /$pattern/):"
    sed 's/^/    /' "$out"
  fi
}
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
psql() { /usr/lib/postgresql/15/bin/psql -X -tA -v ON_ERROR_STOP=1 "$@"; }
with_password() { local p=$1; shift; PGPASSWORD=$p "$@"; }
primary=$BROVIX_DATA/run
slots() { psql -h "$primary" -d postgres -c "select count(*) from pg_replication_slots"; }
# Waits (half a minute at most) until the standby has replayed all the primary has written.
caught_up() {
  local lsn
  lsn=$(psql -h "$primary" -d postgres -c "select pg_current_wal_lsn()")
  for _ in $(seq 300); do
    [ "$(psql -h "$sb/run" -d postgres -c "select pg_last_wal_replay_lsn() >= '$lsn'" 2>/dev/null)" = t ] && return 0
    sleep 0.1
  done
  return 1
}

expect fail "no cluster" -- "$bxdb" pooler start
expect 0 "created" -- "$bxdb" init
expect fail "not running" -- "$bxdb" standby "$sb"
check "a refused standby makes no folder" test ! -e "$sb"
expect 0 "running" -- "$bxdb" start
expect fail "usage" -- "$bxdb" standby
expect fail "usage" -- "$bxdb" standby "$sb" promote
expect fail "usage" -- "$bxdb" pooler restart
expect fail "no standby in" -- "$bxdb" standby "$sb" start
expect fail "primary's data folder" -- "$bxdb" standby "$BROVIX_DATA/sb"
mkdir "$parent/full" && : >"$parent/full/x"
expect fail "not empty" -- "$bxdb" standby "$parent/full"
check "a non-empty folder is left as it was" test -f "$parent/full/x"
# The standby's settings hold its folder's path: one they cannot take is refused first.
expect fail "quote.*the standby's folder" -- "$bxdb" standby "$parent/it's"
check "nothing made for a path with a quote" test ! -e "$parent/it's"
check "the refusals took no slot" test "$(slots)" = 0

# Rows written before and after the copy reach the standby; it refuses writes; its slot is the
# primary's only one.
psql -h "$primary" -d postgres -c "create table t (id bigint primary key, who text); insert into t values (1, 'before')" >/dev/null
expect 0 "standby running.*host=$sb/run" -- "$bxdb" standby "$sb"
check "the standby has its signal file" test -f "$sb/pgdata/standby.signal"
check "the primary keeps one slot for it" test "$(slots)" = 1
check "the slot is in use" test "$(psql -h "$primary" -d postgres -c "select active from pg_replication_slots")" = t
psql -h "$primary" -d postgres -c "insert into t select g, 'after' from generate_series(2, 1000) g" >/dev/null
check "the standby catches up" caught_up
# The rows, read on the standby until they show (a loaded machine can show a replayed position
# before a new session sees its rows); what it last read is said when they never do.
rows_on_standby() {
  local got
  for _ in $(seq 100); do
    got=$(psql -h "$sb/run" -d postgres -c "select count(*) || '|' || sum((who = 'after')::int) from t" 2>&1)
    [ "$got" = "1000|999" ] && return 0
    sleep 0.1
  done
  echo "    the standby read: $got"
  return 1
}
check "the rows written before and after the copy are on the standby" rows_on_standby
expect fail "read-only transaction" -- psql -h "$sb/run" -d postgres -c "insert into t values (5000, 'standby')"
expect fail "read-only transaction" -- psql -h "$sb/run" -d postgres -c "select pg_advisory_xact_lock(1); create temp table x (a int)"
expect 0 "running" -- "$bxdb" standby "$sb" status
expect 0 "already running" -- "$bxdb" standby "$sb"
check "a second make takes no second slot" test "$(slots)" = 1

# Stopped, the slot keeps what it missed; started again, it catches up.
expect 0 "stopped" -- "$bxdb" standby "$sb" stop
expect 3 "stopped" -- "$bxdb" standby "$sb" status
psql -h "$primary" -d postgres -c "update t set who = 'later' where id <= 10" >/dev/null
expect 0 "standby running" -- "$bxdb" standby "$sb" start
check "the programs are told their second connect string" grep -qF -- "-csr OCI://$sb/run/brovix" "$out"
check "the restarted standby catches up" caught_up
expect 0 "^10$" -- psql -h "$sb/run" -d postgres -c "select count(*) from t where who = 'later'"

# The pooler: session mode with a pool of 2 and 8 clients at once, each with a temp table of its
# own over a held session; every client is served and sees only its own rows.
expect fail "BROVIX_POOL_SIZE" -- env BROVIX_POOL_SIZE=0 "$bxdb" pooler start
expect fail "BROVIX_POOL_CLIENTS" -- env BROVIX_POOL_CLIENTS='10; x' "$bxdb" pooler start
expect 3 "stopped" -- "$bxdb" pooler status
expect 0 "pooler running in session mode \(pool 2" -- env BROVIX_POOL_SIZE=2 "$bxdb" pooler start
expect 0 "running.*session mode" -- "$bxdb" pooler status
expect 0 "already running" -- "$bxdb" pooler start
pool=$BROVIX_DATA/pooler/run
expect 0 "^$(id -un)$" -- psql -h "$pool" -p 6432 -d postgres -c "select current_user"
# A staff login with a password goes through with it, and a wrong one is refused.
psql -h "$primary" -d postgres -c "create role pool_staff login password 'Secret-1'; grant connect on database postgres to pool_staff; grant select on t to pool_staff" >/dev/null
expect 0 "^pool_staff\|1000$" -- with_password Secret-1 psql -h "$pool" -p 6432 -U pool_staff -d postgres -c "select current_user || '|' || count(*) from t"
expect fail "authentication failed" -- with_password wrong psql -h "$pool" -p 6432 -U pool_staff -d postgres -c "select 1"
for i in $(seq 1 8); do
  psql -h "$pool" -p 6432 -d postgres >"$parent/client-$i" 2>&1 <<SQL &
create temp table mine (v bigint);
insert into mine select $i from generate_series(1, $i);
select 'pid=' || pg_backend_pid();
select pg_sleep(0.3);
select 'rows=' || count(*) || ' own=' || bool_and(v = $i) from mine;
SQL
done
wait
bad=0
for i in $(seq 1 8); do grep -qx "rows=$i own=true" "$parent/client-$i" || { bad=1; sed "s/^/    client $i: /" "$parent/client-$i"; }; done
check "every pooled client's work is done on its own temp rows" test $bad = 0
check "the 8 clients shared 2 server sessions" \
  test "$(grep -h '^pid=' "$parent"/client-* | wc -l)/$(grep -h '^pid=' "$parent"/client-* | sort -u | wc -l)" = 8/2
# The server's stop ends the pooler in front of it.
pooler_pid=$(cat "$BROVIX_DATA/pooler/pgbouncer.pid")
expect 0 "pooler stopped" -- "$bxdb" pooler stop
check "the pooler's process is gone" sh -c "! kill -0 $pooler_pid 2>/dev/null"
expect 0 "not running" -- "$bxdb" pooler stop
expect 0 "pooler running" -- "$bxdb" pooler start
pooler_pid=$(cat "$BROVIX_DATA/pooler/pgbouncer.pid")
expect 0 "stopped" -- "$bxdb" stop
check "the server's stop ends the pooler" sh -c "! kill -0 $pooler_pid 2>/dev/null"
expect 0 "running" -- "$bxdb" start

# Drop frees the slot and the folder; a second drop has nothing to do.
expect 0 "removed, slot .* freed" -- "$bxdb" standby "$sb" drop
check "no slot is left on the primary" test "$(slots)" = 0
check "the standby's folder is gone" test ! -e "$sb"
expect 0 "no standby" -- "$bxdb" standby "$sb" drop

echo "bxdb-standby: $passed passed, $failed failed"
[ $failed -eq 0 ]
