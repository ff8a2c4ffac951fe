#!/usr/bin/env bash
# Backups, restores and the upgrade's faults, on a cluster of this tree's database with the demo:
# a backup killed in the middle leaves no file under a backup's name; an upgrade killed in the
# middle (in its backup, in its transaction), one stopped by a staff session's lock, and one with
# a failing step leave the database as it was, with a message that says why; one with nothing to
# change goes past a staff session's open work without waiting; a restore over the
# upgraded database and one into a new database give back the database as it was, its settings,
# privileges and the job engine's trigger included. Any set-up failure fails the test.
set -u
src=$(cd "$(dirname "$0")/../.." && pwd)
bxdb=$src/tools/bxdb
PGBIN=${BROVIX_PGBIN:-/usr/lib/postgresql/15/bin}
parent=$(mktemp -d /tmp/bxdb-backup.XXXXXX)
chmod 755 "$parent"
export BROVIX_DATA=$parent/data BROVIX_DB_FAST=1 BROVIX_LOCK_TIMEOUT=2s
unset BROVIX_DB_SOURCES
failed=0
passed=0
out=$parent/out
holder=

cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  "$bxdb" stop >/dev/null 2>&1
  rm -rf "$parent"
}
trap cleanup EXIT

fatal() { echo "FAILED (set-up): $*"; [ -s "$out" ] && sed 's/^/    /' "$out" | tail -30; exit 1; }
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
# The database is not the default one: no job daemon or sender of bxdb's writes to it meanwhile.
q() { "$bxdb" psql -X -q -v ON_ERROR_STOP=1 -d "${DB:-office}" -tA -c "$1"; }
sock=$BROVIX_DATA/run

# This tree's db/ as it is now, and a copy with one more step that the tests change.
mkdir -p "$parent/new" && cp -r "$src/db" "$parent/new/db" && chmod -R a+rX "$parent/new" || fatal "copying db/"
export BROVIX_DB_SOURCES=$parent/new/db
"$bxdb" init >"$out" 2>&1 || fatal "bxdb init"
"$bxdb" start >"$out" 2>&1 || fatal "bxdb start"
"$bxdb" load office >"$out" 2>&1 || fatal "bxdb load"
q "call bvx_add_account_payment(43, 100.25, timestamp '2026-12-02 10:00', 'before the backup')" >"$out" 2>&1 \
  || fatal "a payment"

# What a database must keep through a backup, a restore and a failed upgrade: its rows (a digest
# of every table), its settings and privileges, the job engine's trigger, its version.
digest() {
  DB=$1 q "select format('select %L || '' '' || md5(coalesce(string_agg(t::text, '','' order by t::text), '''')) from %s t;',
                         c.oid::regclass, c.oid::regclass)
             from pg_class c join pg_namespace n on n.oid = c.relnamespace
            where c.relkind = 'r' and c.relpersistence = 'p' and n.nspname = 'brovix'
            order by 1" >"$parent/digest.q" && DB=$1 "$bxdb" psql -X -q -d "$1" -tA -f "$parent/digest.q" | md5sum
}
# The jobs of the job engine, with their steps.
jobs() {
  DB=$1 q "select string_agg(jobid || ' ' || jobname, ',' order by jobid) from pgagent.pga_job"
  DB=$1 q "select string_agg(jstid || ' ' || jstjobid || ' ' || md5(jstcode), ',' order by jstid) from pgagent.pga_jobstep"
}
settings() {
  DB=postgres q "select coalesce(array_to_string(s.setconfig, ' '), '') || ' acl ' || coalesce(array(select x::text from unnest(d.datacl) x order by 1)::text, '')
                   from pg_database d left join pg_db_role_setting s on s.setdatabase = d.oid and s.setrole = 0
                  where d.datname = '$1'" | sed "s/=$1\b//g"
}
trigger_there() { [ "$(DB=$1 q "select count(*) from pg_trigger where tgname = 'bvx_fixed_step' and tgrelid = 'pgagent.pga_job'::regclass")" = 1 ]; }
version() { DB=$1 q "select version from brovix.schema_version"; }

# The pid of the first descendant of PID named NAME.
child_named() {
  local p
  for p in $(ps -o pid= --ppid "$1"); do
    [ "$(cat /proc/$p/comm 2>/dev/null)" = "$2" ] && { echo "$p"; return 0; }
    child_named "$p" "$2" && return 0
  done
  return 1
}
# Waits (a minute at most) until a session whose program name starts with APP waits for a lock.
wait_for_lock_wait() {
  local i
  for i in $(seq 600); do
    [ "$(DB=postgres q "select count(*) from pg_stat_activity where application_name like '$1%' and wait_event_type = 'Lock'")" -gt 0 ] \
      && return 0
    sleep 0.1
  done
  return 1
}
# A session of the cluster's superuser that holds LOCK (an SQL statement) until told to end.
hold() {
  mkfifo "$parent/hold.in"
  (cat "$parent/hold.in" | PGAPPNAME=holder "$PGBIN/psql" -X -q -h "$sock" -d office -v ON_ERROR_STOP=1 >"$parent/hold.out" 2>&1) &
  holder=$!
  exec 7>"$parent/hold.in"
  printf '%s\n' "begin;" "$1" >&7
}
# The server sessions of a client killed with -9 stay while they wait for a lock: ended here.
end_orphans() {
  DB=postgres q "select count(pg_terminate_backend(pid)) from pg_stat_activity where application_name like '$1%'" >/dev/null
  for i in $(seq 300); do
    [ "$(DB=postgres q "select count(*) from pg_stat_activity where application_name like '$1%'")" = 0 ] && return 0
    sleep 0.1
  done
  return 1
}
release() { printf 'rollback;\n\\q\n' >&7; exec 7>&-; wait "$holder" 2>/dev/null; holder=; rm -f "$parent/hold.in"; }

sum0=$(digest office)
jobs0=$(jobs office)
set0=$(settings office)
ver0=$(version office)
check "the loaded database has its settings" grep -q search_path <<<"$set0"
check "the loaded database has the job trigger" trigger_there office

# A backup is written whole under its name, or not at all.
"$bxdb" backup office "$parent/b1.dump" >"$out" 2>&1
check "a backup names its file" grep -q "backup of office: $parent/b1.dump" "$out"
check "the backup is an archive pg_restore reads" sh -c "'$PGBIN/pg_restore' --list '$parent/b1.dump' | grep -q 'TABLE DATA brovix bills'"
"$bxdb" backup office "$parent/b1.dump" >"$out" 2>&1
check "a backup never overwrites a file" sh -c "! grep -q 'backup of office: ' '$out' && grep -q 'exists already' '$out'"

# kill -9 of the backup in the middle: pg_dump waits for a table a session holds, and is killed.
hold "lock table brovix.bills in access exclusive mode;"
"$bxdb" backup office "$parent/b2.dump" >"$out" 2>&1 7>&- &
bpid=$!
wait_for_lock_wait pg_dump || fatal "pg_dump never waited for the held table"
dpid=$(child_named $bpid pg_dump) || fatal "no pg_dump under the backup"
kill -9 "$dpid"
wait $bpid
rc=$?
end_orphans pg_dump || fatal "the killed pg_dump's session stays"
check "a backup whose pg_dump is killed fails" test $rc -ne 0
check "a killed pg_dump leaves no file under the backup's name" test ! -e "$parent/b2.dump"
check "a killed pg_dump leaves no partial file either" test -z "$(ls -A "$parent" | grep partial)"
check "the failed backup says so" grep -q "the backup of office failed; no backup was written" "$out"
# kill -9 of bxdb and pg_dump together: the partial file stays, under a name that no backup has.
"$bxdb" backup office "$parent/b3.dump" >"$out" 2>&1 7>&- &
bpid=$!
wait_for_lock_wait pg_dump || fatal "pg_dump never waited for the held table"
dpid=$(child_named $bpid pg_dump) || fatal "no pg_dump under the backup"
kill -9 $bpid "$dpid"
wait $bpid 2>/dev/null
end_orphans pg_dump || fatal "the killed pg_dump's session stays"
release
check "bxdb and pg_dump killed leave no file under the backup's name" test ! -e "$parent/b3.dump"
check "and no archive that pg_restore would take as a backup among the dumps" \
  test -z "$(find "$parent" -maxdepth 1 -name '*.dump' ! -name b1.dump)"

# kill -9 of an upgrade during its backup, then during its transaction (held by an after-step
# that waits for an advisory lock the test holds): the database is as it was.
cp -r "$parent/new/db" "$parent/db2" && mkdir -p "$parent/db2/upgrade/after" || fatal "copying db/"
echo "select pg_advisory_xact_lock(4242);" >"$parent/db2/upgrade/after/0299_wait_for_the_test.sql"
chmod -R a+rX "$parent/db2"
hold "lock table brovix.bills in access exclusive mode;"
BROVIX_DB_SOURCES=$parent/db2 "$bxdb" upgrade office >"$out" 2>&1 7>&- &
upid=$!
wait_for_lock_wait pg_dump || fatal "the upgrade's backup never waited for the held table"
kill -9 $upid "$(child_named $upid pg_dump)"
wait $upid 2>/dev/null
end_orphans pg_dump || fatal "the killed pg_dump's session stays"
release
check "an upgrade killed in its backup leaves no backup under a backup's name" \
  test -z "$(find "$BROVIX_DATA/backups" -name '*.dump' 2>/dev/null)"
check "an upgrade killed in its backup leaves the version as it was" test "$(version office)" = "$ver0"

hold "select pg_advisory_lock(4242);"
BROVIX_DB_SOURCES=$parent/db2 "$bxdb" upgrade office >"$out" 2>&1 7>&- &
upid=$!
wait_for_lock_wait "bxdb upgrade" || fatal "the upgrade never reached its waiting step"
kill -9 $upid "$(child_named $upid psql)"
wait $upid 2>/dev/null
release
# The server ends the upgrade's session once it finds its client gone; until then it holds its locks.
for i in $(seq 600); do
  [ "$(DB=postgres q "select count(*) from pg_stat_activity where application_name like 'bxdb upgrade%'")" = 0 ] && break
  sleep 0.1
done
check "an upgrade killed in its transaction records no step" \
  test "$(q "select count(*) from brovix.schema_steps where step = '0299_wait_for_the_test.sql'")" = 0
check "an upgrade killed in its transaction leaves every row as it was" test "$(digest office)" = "$sum0"
check "and the version" test "$(version office)" = "$ver0"

# A staff session in the middle of its work, its transaction open: a payment made, a client's
# row written, every table it may read read. An upgrade with nothing to change takes no lock in
# its way: it ends within its lock timeout and changes nothing. One with a change to a table the
# session holds (a new column of the accounts) waits BROVIX_LOCK_TIMEOUT, names the session and
# stops with nothing changed; with --terminate-sessions it ends it and goes on.
cp -r "$parent/new/db" "$parent/db4" && mkdir -p "$parent/db4/upgrade" \
  && echo "alter table brovix.accounts add column upgrade_check integer;" >"$parent/db4/upgrade/0297_accounts_column.sql" \
  && chmod -R a+rX "$parent/db4" || fatal "copying db/"
"$bxdb" upgrade office >"$out" 2>&1 || fatal "an upgrade of office to this version"
q "alter role petrov password 'upgrade-check'" >"$out" 2>&1 || fatal "a password for petrov"
mkfifo "$parent/staff.in"
(cat "$parent/staff.in" | PGPASSWORD=upgrade-check PGAPPNAME=bxPos "$PGBIN/psql" -X -q -h "$sock" -U petrov -d office \
   -v ON_ERROR_STOP=1 >"$parent/staff.out" 2>&1) &
staff=$!
exec 8>"$parent/staff.in"
printf '%s\n' "begin;" "call bvx_add_account_payment(43, 7.77, timestamp '2026-12-03 10:00', 'staff session');" \
  "update clients set client_id = client_id where client_id = (select client_id from accounts where account_id = 43);" \
  "do \$\$ declare t regclass; begin
     for t in select c.oid from pg_class c join pg_namespace n on n.oid = c.relnamespace
               where n.nspname = 'brovix' and c.relkind in ('r', 'p') and has_table_privilege(c.oid, 'select')
     loop execute format('select 1 from %s limit 1', t); end loop; end \$\$;" \
  "select 'paid';" >&8
for i in $(seq 300); do grep -q paid "$parent/staff.out" && break; sleep 0.1; done
grep -q paid "$parent/staff.out" || fatal "the staff session's work: $(cat "$parent/staff.out")"
staff_locks() {
  q "select string_agg(distinct c.relname, ' ' order by c.relname) from pg_locks l
                   join pg_stat_activity a on a.pid = l.pid join pg_class c on c.oid = l.relation
                  where a.application_name = 'bxPos' and l.mode = '$1' and c.relname in ($2)"
}
check "the staff session writes the payments, accounts and clients" \
  test "$(staff_locks RowExclusiveLock "'payment_docs', 'accounts', 'clients'")" = "accounts clients payment_docs"
check "and has read every table it may read" \
  test "$(q "select count(distinct l.relation) from pg_locks l join pg_stat_activity a on a.pid = l.pid
               where a.application_name = 'bxPos' and l.mode = 'AccessShareLock'")" -gt 500
sum2=$(digest office)
# The schema's statements, sorted: the order of a routine's privileges follows the history of
# its grants.
schema_lines() { "$PGBIN/pg_dump" -h "$sock" --schema-only office | grep -Ev '^\\(un)?restrict ' | LC_ALL=C sort; }
schema_lines >"$parent/schema.before" || fatal "pg_dump of office"
"$bxdb" upgrade office >"$out" 2>&1 8>&-
rc=$?
check "an upgrade with nothing to change succeeds beside the staff session's open work" test $rc -eq 0
[ $rc -eq 0 ] || sed 's/^/    /' "$out" | tail -10
check "it waits for no lock of the session" sh -c "! grep -q 'waited' '$out'"
check "it changes no row" test "$(digest office)" = "$sum2"
schema_lines >"$parent/schema.after" || fatal "pg_dump of office"
check "it changes no schema object" diff "$parent/schema.before" "$parent/schema.after"
check "the staff session's work is still open" \
  test "$(staff_locks RowExclusiveLock "'payment_docs', 'accounts', 'clients'")" = "accounts clients payment_docs"
# Autovacuum (or an operator's VACUUM) holds SHARE UPDATE EXCLUSIVE on the table it works on;
# an upgrade with nothing to change never waits for it either.
hold "do \$\$ declare t regclass; begin
        for t in select c.oid from pg_class c join pg_namespace n on n.oid = c.relnamespace
                  where n.nspname not in ('pg_catalog', 'information_schema', 'pg_toast') and c.relkind in ('r', 'p', 'm')
        loop execute format('lock table %s in share update exclusive mode', t); end loop; end \$\$;"
printf '%s\n' "select 'held';" >&7
for i in $(seq 600); do grep -q held "$parent/hold.out" && break; sleep 0.1; done
grep -q held "$parent/hold.out" || fatal "the vacuum-like session's locks: $(cat "$parent/hold.out")"
"$bxdb" upgrade office >"$out" 2>&1 7>&- 8>&-
rc=$?
release
check "an upgrade with nothing to change goes past a vacuum's locks" test $rc -eq 0
[ $rc -eq 0 ] || sed 's/^/    /' "$out" | tail -10
BROVIX_DB_SOURCES=$parent/db4 "$bxdb" upgrade office >"$out" 2>&1 8>&-
rc=$?
check "an upgrade stopped by a staff session's lock fails" test $rc -ne 0
grep -q "petrov, bxPos" "$out" || sed 's/^/    /' "$out" | tail -10
check "it names the session: login, program, since when" grep -Eq "petrov, bxPos, connected since [0-9-]+ [0-9:]+" "$out"
check "it says nothing was changed and how to go on" grep -q "nothing was changed: run it again once those sessions are done, or with --terminate-sessions" "$out"
check "the stopped upgrade left no backup it did not name" test "$(grep -c 'backup of office before the upgrade' "$out")" = 1
check "the stopped upgrade made no column" test "$(q "select count(*) from pg_attribute where attrelid = 'brovix.accounts'::regclass and attname = 'upgrade_check'")" = 0
BROVIX_DB_SOURCES=$parent/db4 "$bxdb" upgrade --terminate-sessions office >"$out" 2>&1 8>&-
rc=$?
exec 8>&-
kill $staff 2>/dev/null; wait $staff 2>/dev/null
check "an upgrade with --terminate-sessions succeeds" test $rc -eq 0
check "it says whose session it ended" grep -q "ending the session of petrov (bxPos, since" "$out"
check "the ended session's payment was never made" \
  test "$(q "select count(*) from joper where remark = 'staff session'")" = 0
check "the upgrade made the column" test "$(q "select count(*) from pg_attribute where attrelid = 'brovix.accounts'::regclass and attname = 'upgrade_check'")" = 1

# A failing step: the error names the step, nothing is changed.
cp -r "$parent/db4" "$parent/db3" && printf '%s\n' "update brovix.schema_version set version = 'spoilt';" \
  "select 1 / 0;" >"$parent/db3/upgrade/0298_fails.sql" && chmod -R a+rX "$parent/db3" || fatal "copying db/"
sum1=$(digest office)
BROVIX_DB_SOURCES=$parent/db3 "$bxdb" upgrade office >"$out" 2>&1
check "an upgrade with a failing step fails" test $? -ne 0
check "its message names the step and the error" grep -q "0298_fails.sql:2: ERROR:  division by zero" "$out"
check "and says nothing was changed" grep -q "upgrading office failed (nothing was changed)" "$out"
check "the failed upgrade changed no row" test "$(digest office)" = "$sum1"

# A restore over the upgraded database: the backup of before comes back, settings and jobs too;
# the upgraded database stays under a dated name.
"$bxdb" restore "$parent/b1.dump" office >"$out" 2>&1
check "a restore over the database succeeds" test $? -eq 0
kept=$(sed -n 's/.*the database as it was is kept as \([a-z0-9_]*\) .*/\1/p' "$out")
check "it names the database it kept" test -n "$kept"
check "the kept database is the upgraded one" test "$(DB=$kept q "select count(*) from brovix.schema_steps where step = '0298_fails.sql'")" = 0
check "the restored database has the backup's rows" test "$(digest office)" = "$sum0"
check "the restored database has the backup's jobs" test "$(jobs office)" = "$jobs0"
check "the restored database has the original's settings and privileges" test "$(settings office)" = "$set0"
[ "$(settings office)" = "$set0" ] || printf '    was: %s\n    is:  %s\n' "$set0" "$(settings office)"
check "the restored database has the job engine's trigger" trigger_there office
check "staff make no temporary tables in the restored database" \
  test "$(DB=postgres q "select has_database_privilege('brovix_staff', 'office', 'TEMP')")" = f
q "insert into pgagent.pga_job (jobjclid, jobname) values (1, 'brovix:office:restore check')" >"$out" 2>&1
check "a job made in the restored database gets its fixed step" \
  test "$(q "select count(*) from pgagent.pga_jobstep s join pgagent.pga_job j on j.jobid = s.jstjobid
              where j.jobname = 'brovix:office:restore check'")" = 1
[ -s "$out" ] && sed 's/^/    /' "$out"

# A restore into a new database.
"$bxdb" restore "$parent/b1.dump" copy >"$out" 2>&1
check "a restore into a new database succeeds" grep -q "restored $parent/b1.dump as the new database copy" "$out"
check "the new database has the backup's rows" test "$(digest copy)" = "$sum0"
check "the new database has the original's settings and privileges" test "$(settings copy)" = "$set0"
check "the new database has the job engine's trigger" trigger_there copy

# A file that is no whole archive is refused before anything is made.
head -c 100000 "$parent/b1.dump" >"$parent/cut.dump"
"$bxdb" restore "$parent/cut.dump" copy2 >"$out" 2>&1
check "a cut archive is refused" grep -q "not a whole pg_dump archive; nothing was restored" "$out"
check "and no database is made of it" test "$(DB=postgres q "select count(*) from pg_database where datname like 'copy2%'")" = 0

# bxdb up (make run) upgrades before it starts the senders of the new build: stand-ins of the
# mail sink and sender, the sender noting the version of the database it starts on.
mkdir -p "$parent/bin"
printf '%s\n' '#!/bin/sh' 'while [ $# -gt 0 ]; do [ "$1" = --port-file ] && echo 2525 >"$2"; shift; done' \
  'trap '"'"'kill $!; exit 0'"'"' TERM' 'sleep 600 & wait' \
  >"$parent/bin/bxMailSink"
printf '%s\n' '#!/bin/sh' "$PGBIN/psql -X -tA -d \"\$2\" -c 'select version from brovix.schema_version' >\"\$BROVIX_DATA/mail/sender.version\"" \
  'trap '"'"'kill $!; exit 0'"'"' TERM' 'sleep 600 & wait' >"$parent/bin/bxMailSender"
chmod 755 "$parent/bin/bxMailSink" "$parent/bin/bxMailSender"
export BROVIX_BIN=$parent/bin
"$bxdb" load >"$out" 2>&1 || fatal "loading brovix"
code=$(DB=brovix q "select version from brovix.schema_version")
for i in $(seq 600); do [ -s "$BROVIX_DATA/mail/sender.version" ] && break; sleep 0.1; done
check "the sender stand-in starts with the load" test "$(cat "$BROVIX_DATA/mail/sender.version" 2>/dev/null)" = "$code"
DB=brovix q "update brovix.schema_version set version = 'an earlier one'" >"$out" 2>&1 || fatal "marking brovix older"
rm -f "$BROVIX_DATA/mail/sender.version"
"$bxdb" up >"$out" 2>&1
check "bxdb up over a running cluster upgrades" grep -q "upgraded brovix" "$out"
for i in $(seq 600); do [ -s "$BROVIX_DATA/mail/sender.version" ] && break; sleep 0.1; done
check "and starts the sender again on the upgraded database" test "$(cat "$BROVIX_DATA/mail/sender.version" 2>/dev/null)" = "$code"
DB=brovix q "update brovix.schema_version set version = 'an earlier one'" >"$out" 2>&1 || fatal "marking brovix older"
"$bxdb" stop >"$out" 2>&1 || fatal "bxdb stop"
rm -f "$BROVIX_DATA/mail/sender.version"
"$bxdb" up >"$out" 2>&1
check "bxdb up over a stopped cluster upgrades" grep -q "upgraded brovix" "$out"
for i in $(seq 600); do [ -s "$BROVIX_DATA/mail/sender.version" ] && break; sleep 0.1; done
check "and starts the sender only on the upgraded database" test "$(cat "$BROVIX_DATA/mail/sender.version" 2>/dev/null)" = "$code"

echo "bxdb backup: $passed passed, $failed failed"
[ $failed -eq 0 ]
