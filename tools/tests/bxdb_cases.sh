#!/usr/bin/env bash
# Error cases of tools/bxdb on a cluster of its own.
set -u
bxdb=$(cd "$(dirname "$0")/.." && pwd)/bxdb
parent=$(mktemp -d /tmp/bxdb-cases.XXXXXX)
chmod 755 "$parent"
export BROVIX_DATA=$parent/data BROVIX_DB_FAST=1
failed=0
passed=0
out=$parent/out

cleanup() {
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

expect fail "orafce" -- env BROVIX_ORAFCE_CONTROL=/nonexistent/orafce.control "$bxdb" init
check "no cluster left after a refused init" test ! -e "$BROVIX_DATA/pgdata"
# The buffer pool's size goes into the server's settings: only a plain size is taken.
expect fail "BROVIX_DB_SHARED_BUFFERS: a size" -- env BROVIX_DB_SHARED_BUFFERS=$'1GB\nfsync = off' "$bxdb" init
expect fail "BROVIX_DB_SHARED_BUFFERS: a size" -- env BROVIX_DB_SHARED_BUFFERS=lots "$bxdb" init
check "no cluster left after a refused size" test ! -e "$BROVIX_DATA/pgdata"

# Data folders that cannot hold a cluster are refused before anything is made.
expect fail "quote" -- env BROVIX_DATA="$parent/it's here/data" "$bxdb" init
check "nothing made for a path with a quote" test ! -e "$parent/it's here"
expect fail "character" -- env BROVIX_DATA="$parent/a,b" "$bxdb" init
check "nothing made for a path with a comma" test ! -e "$parent/a,b"
long=$parent/$(printf 'd%.0s' $(seq 1 90))
expect fail "socket path.*too long.*107" -- env BROVIX_DATA="$long" "$bxdb" init
check "nothing made for a socket path that is too long" test ! -e "$long"
: >"$parent/plain-file"
expect fail "$parent/plain-file is a file, not a folder" -- env BROVIX_DATA="$parent/plain-file" "$bxdb" init
expect fail "$parent/plain-file is a file, not a folder" -- env BROVIX_DATA="$parent/plain-file/sub/data" "$bxdb" init
check "the file stays a file" test -f "$parent/plain-file" -a ! -s "$parent/plain-file"
expect fail "/proc/brovix-data is on the kernel's proc file system" -- env BROVIX_DATA=/proc/brovix-data "$bxdb" init
expect fail "kernel's proc file system" -- env BROVIX_DATA=/proc/self/brovix-data "$bxdb" init
check "nothing made under /proc" test ! -e /proc/brovix-data
# A folder on the way that the server's user cannot enter is named (root: postgres; others:
# themselves, where a folder without the search right stops them as well).
mkdir -m 755 "$parent/outer"
mkdir -m 700 "$parent/outer/closed"
[ "$(id -u)" -ne 0 ] && chmod 600 "$parent/outer/closed"
expect fail "cannot enter $parent/outer/closed([^/]|$)" -- env BROVIX_DATA="$parent/outer/closed/inner/data" "$bxdb" init
chmod 700 "$parent/outer/closed"
check "nothing made inside the closed folder" test ! -e "$parent/outer/closed/inner"
rm -rf "$parent/outer"
check "the refusals made no data folder" test ! -e "$BROVIX_DATA"
expect 3 "no cluster" -- "$bxdb" status
expect fail "no cluster" -- "$bxdb" start

expect 0 "created" -- "$bxdb" init
expect fail "already exists" -- "$bxdb" init
expect fail "not running" -- "$bxdb" stop
expect 3 "stopped" -- "$bxdb" status

expect 0 "running" -- "$bxdb" start
check "a start before the load says nothing of a job daemon" sh -c "! grep -qi 'job daemon' '$out'"
expect fail "already running" -- "$bxdb" start
expect 0 "running" -- "$bxdb" status

# A broken file stops the load with its name and line, and nothing of the load stays.
src=$parent/src/db
mkdir -p "$src"
printf 'create schema brovix;\ncreate table brovix.t1 (a int);\n' >"$src/000_a.sql"
printf -- '-- comment\n\nselect no_such_column from brovix.t1;\n' >"$src/010_b.sql"
expect fail "db/010_b.sql:3" -- env BROVIX_DB_SOURCES="$src" "$bxdb" load probe
expect 0 "^0$" -- "$bxdb" psql -d probe -tA -c "select count(*) from pg_namespace where nspname = 'brovix'"

# A routine's SQL body is checked against the whole schema once every file is in: it may name a
# table that a later file makes, and one that no file makes stops the load with its name.
src2=$parent/src2/db
mkdir -p "$src2"
cat >"$src2/000_a.sql" <<'SQL'
create schema brovix;
create schema bvx_rights;
create table brovix.schema_version (id int primary key, version text, upgraded_dt timestamp);
create table brovix.schema_steps (step text primary key, at_load int);
create function bvx_rights.sync_privileges() returns void language sql as '';
create procedure brovix.bvx_close_routine_grants() language sql as '';
create procedure brovix.bvx_apply_database_settings() language sql as '';
SQL
printf "create function brovix.later() returns bigint language sql as 'select count(*) from brovix.t2';\n" >"$src2/010_f.sql"
printf 'create table brovix.t2 (a int);\n' >"$src2/020_t.sql"
chmod -R a+rX "$parent/src2"
expect 0 "loaded 3 files into probe2" -- env BROVIX_DB_SOURCES="$src2" "$bxdb" load probe2
printf "create function brovix.broken() returns bigint language sql as 'select count(*) from brovix.nowhere';\n" >"$src2/030_bad.sql"
chmod a+r "$src2/030_bad.sql"
expect fail 'routine brovix.broken\(\): relation "brovix.nowhere" does not exist' -- env BROVIX_DB_SOURCES="$src2" "$bxdb" load probe3
expect 0 "^0$" -- "$bxdb" psql -d probe3 -tA -c "select count(*) from pg_namespace where nspname = 'brovix'"

expect 0 "loaded" -- "$bxdb" load
check "the load prints no query results" sh -c "! grep -qE 'setval|^-+\$|\\([0-9]+ rows?\\)' '$out'"
expect fail "already loaded" -- "$bxdb" load
expect 0 "^1$" -- "$bxdb" psql -tA -c "select 1 from dual"
# A usage-record file of a source: loaded and rated once, refused the second time, and loaded
# again in place of the first with --reload; a quote in the file's name is data, not SQL.
usage=$parent/"it's nov.cdr"
printf 'wire;phone;call_dt;duration;type\n4957003002;74959876543;2026-11-04 10:00:00;61;L\nnot a line\n' >"$usage"
expect 0 "2 records, 1 rated, 0 unknown, 1 broken" -- "$bxdb" load-usage 201 "$usage"
expect fail "уже загружен" -- "$bxdb" load-usage 201 "$usage"
expect 0 "2 records, 1 rated, 0 unknown, 1 broken" -- "$bxdb" load-usage --reload 201 "$usage"
expect 0 "^1$" -- "$bxdb" psql -tA -c "select count(*) from file_sources where file_name = 'it''s nov.cdr' and state = 'loaded'"
expect 0 "^1$" -- "$bxdb" psql -tA -c "select count(*) from billing_calls where call_dt = '2026-11-04 10:00:00' and cost > 0"
# A bigger file rated by three sessions at once: every record once, in a month the file brings.
big=$parent/big.cdr
{ echo 'wire;phone;call_dt;duration;type'
  for i in $(seq 1 300); do printf '4957003002;7495%07d;2031-07-%02d 10:%02d:%02d;61;L\n' "$i" $((1 + i % 28)) $((i % 60)) $((i / 60)); done
} >"$big"
expect 0 "300 records, 300 rated, 0 unknown, 0 broken, 0 staged" -- "$bxdb" load-usage --jobs 3 201 "$big"
expect 0 "^300/300/0$" -- "$bxdb" psql -tA -c "select count(*) || '/' || count(distinct line_no) || '/' || (select count(*) from only billing_calls_default where call_dt >= '2031-07-01') from billing_calls where call_dt >= '2031-07-01' and call_dt < '2031-08-01'"
expect fail "from 1 to 99" -- "$bxdb" load-usage --jobs 0 201 "$big"
expect fail "usage" -- "$bxdb" load-usage x "$usage"
expect fail "cannot read" -- "$bxdb" load-usage 201 "$parent/no-such-file"
# The job daemon runs beside the loaded database, and stops with the server.
agent=$(cat "$BROVIX_DATA/pgagent-brovix.pid" 2>/dev/null || true)
check "the job daemon runs after the load" kill -0 "${agent:-0}"

expect 0 "stopped" -- "$bxdb" stop
check "the job daemon ends with the server" test ! -e "$BROVIX_DATA/pgagent-brovix.pid"
check "the job daemon's process is gone" sh -c "! kill -0 ${agent:-0} 2>/dev/null"
expect fail "not running" -- "$bxdb" stop

# A pid file left by a server that died is recognised, and start recovers from it.
# (A pid that a busy machine has given out again is not a dead one: take another.)
while :; do sh -c 'exit 0' & dead=$!; wait $dead; kill -0 "$dead" 2>/dev/null || break; done
pidfile=$BROVIX_DATA/pgdata/postmaster.pid
printf '%s\n%s\n' "$dead" "$BROVIX_DATA/pgdata" >"$pidfile"
[ "$(id -u)" -eq 0 ] && chown postgres: "$pidfile"
expect 3 "stale" -- "$bxdb" status
expect 0 "stale.*running|running" -- "$bxdb" start
expect 0 "running" -- "$bxdb" status

# A cluster made before the database's side logins gets their peer lines at its next start,
# ahead of the password line, once.
expect 0 "stopped" -- "$bxdb" stop
hba=$BROVIX_DATA/pgdata/pg_hba.conf
sed -i '/brovix_side/d' "$hba" "$BROVIX_DATA/pgdata/pg_ident.conf"
expect 0 "side logins" -- "$bxdb" start
check "the side logins' line comes before the password line" \
  sh -c "grep -v '^#' '$hba' | grep -n . | grep -E 'map=brovix_side|all all scram' | head -1 | grep -q brovix_side"
check "the map names both side logins" test "$(grep -c '^brovix_side ' "$BROVIX_DATA/pgdata/pg_ident.conf")" -eq 2
expect 0 "stopped" -- "$bxdb" stop
expect 0 "running" -- "$bxdb" start
check "a second start adds nothing" test "$(grep -c 'map=brovix_side' "$hba")" -eq 1

# Up from a stopped server names the mail sender once.
expect 0 "stopped" -- "$bxdb" stop
expect 0 "ready" -- "$bxdb" up
check "up names the mail sender once" test "$(grep -cE 'mail sender running|no mail sender' "$out")" -le 1

echo "bxdb: $passed passed, $failed failed"
[ $failed -eq 0 ]
