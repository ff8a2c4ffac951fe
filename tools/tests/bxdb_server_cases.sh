#!/usr/bin/env bash
# tools/bxdb on a server of an operator's own: a cluster made here as a plain Debian one (TCP on
# 127.0.0.1, a superuser with a password, Debian's default login lines, a socket of its own).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
bxdb=$here/bxdb
PGBIN=/usr/lib/postgresql/15/bin
parent=$(mktemp -d /tmp/bxdb-server.XXXXXX)
chmod 755 "$parent"
export BROVIX_DATA=$parent/bxdata
unset BROVIX_SERVER PGHOST PGPORT PGDATABASE PGUSER PGSERVICE
failed=0
passed=0
out=$parent/out
pg=$parent/srv/pg
sock=$parent/sock

as_server() { if [ "$(id -u)" = 0 ]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi; }
sys_user=$( [ "$(id -u)" = 0 ] && echo postgres || id -un )
cleanup() {
  [ -n "${KEEP:-}" ] && { echo "kept $parent (port $port)"; return; }
  [ -d "$pg" ] && as_server "$PGBIN/pg_ctl" -D "$pg" -m immediate -w stop >/dev/null 2>&1
  rm -rf "$parent"
}
trap cleanup EXIT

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
fatal() { echo "FATAL: $*"; [ -f "$out" ] && sed 's/^/    /' "$out"; exit 1; }

# A free port on the loopback.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null \
       || echo $((20000 + RANDOM % 20000)))
mkdir -p "$sock" "$parent/srv" && chmod 755 "$sock" "$parent/srv"
[ "$(id -u)" = 0 ] && chown postgres "$sock" "$parent/srv"
printf 'Srv-super-2026\n' >"$parent/su.pw"
[ "$(id -u)" = 0 ] && chown postgres "$parent/su.pw"
as_server "$PGBIN/initdb" -D "$pg" -U postgres -E UTF8 --locale=C.UTF-8 --pwfile="$parent/su.pw" \
  --auth-local=peer --auth-host=scram-sha-256 -N >"$out" 2>&1 || fatal "initdb"
as_server sh -c "cat >>'$pg/postgresql.conf'" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$sock'
fsync = off
synchronous_commit = off
CONF
# Debian's pg_hba.conf as pg_createcluster writes it.
as_server sh -c "cat >'$pg/pg_hba.conf'" <<HBA
local   all   postgres   peer
local   all   all        peer
host    all   all        127.0.0.1/32   scram-sha-256
HBA
as_server "$PGBIN/pg_ctl" -D "$pg" -l "$parent/srv/server.log" -w -t 60 start >"$out" 2>&1 || fatal "the server did not start"

export PGPASSWORD=Srv-super-2026
SU="host=127.0.0.1 port=$port user=postgres"
q() { local who=$1 pw=$2; shift 2; PGPASSWORD=$pw "$PGBIN/psql" -X -tA -v ON_ERROR_STOP=1 -d "host=127.0.0.1 port=$port user=$who dbname=brovix" "$@"; }

# Only a superuser loads; a plain login is told so, and nothing is made.
"$PGBIN/psql" -X -q -d "$SU dbname=postgres" -c "create role plain login password 'Plain-2026'" >/dev/null
expect fail "needs a superuser" -- env PGPASSWORD=Plain-2026 "$bxdb" --server "host=127.0.0.1 port=$port user=plain" load
expect fail "works on the private cluster only" -- "$bxdb" --server "$SU" start
expect fail "cannot reach the server" -- "$bxdb" --server "host=127.0.0.1 port=1 user=postgres" check

# The load without the demo: no daemon started, and the side logins' missing lines printed.
expect 0 "loaded [0-9]+ files into brovix" -- "$bxdb" --server "$SU" load --no-demo
check "the load prints the side logins' missing lines" grep -qE "^local +brovix +brovix_event_log,brovix_job_agent +peer map=brovix_side" "$out"
check "no demo staff were loaded" test "$(q postgres Srv-super-2026 -c "select count(*) from pg_roles where rolname in ('petrov', 'ivanov')")" = 0
check "no job daemon, mail sink or SMS stand-in was started" \
  sh -c "! ls '$BROVIX_DATA'/pgagent-*.pid '$BROVIX_DATA'/mail 2>/dev/null | grep -q ."
expect 1 "line 2 of pg_hba.conf takes brovix_event_log first: local all all peer" -- "$bxdb" --server "$SU" check
grep -q "^brovix_side   $sys_user   brovix_job_agent$" "$out"
check "check prints the map's lines for the server's account" test $? -eq 0
# The lines as printed, the hba one ahead of Debian's local lines, make the check pass.
hba_line=$(grep -m1 '^local .*map=brovix_side' "$out")
as_server sh -c "{ echo '$hba_line'; cat '$pg/pg_hba.conf'; } >'$pg/pg_hba.new' && mv '$pg/pg_hba.new' '$pg/pg_hba.conf'"
grep '^brovix_side ' "$out" | as_server sh -c "cat >>'$pg/pg_ident.conf'"
as_server "$PGBIN/pg_ctl" -D "$pg" -s reload >/dev/null
sleep 1
expect 0 "has the login lines the side logins need" -- env BROVIX_SERVER_USER="$sys_user" "$bxdb" --server "$SU" check
check "check names the schema's version" grep -q "at the code's version" "$out"
# The same server by a URI and by a service name.
expect 0 "side logins need" -- env BROVIX_SERVER_USER="$sys_user" "$bxdb" --server "postgresql://postgres@127.0.0.1:$port" check
printf '[brovix_test]\nhost=127.0.0.1\nport=%s\nuser=postgres\n' "$port" >"$parent/pg_service.conf"
expect 0 "^brovix$" -- env PGSERVICEFILE="$parent/pg_service.conf" BROVIX_SERVER=brovix_test "$bxdb" psql -tAc "select current_database()"

# The first administrator: the password never on the command line, from a file or stdin.
expect fail "never given on the command line" -- "$bxdb" --server "$SU" create-admin --password=Adm-2026-x chief
expect fail "no terminal" -- sh -c "'$bxdb' --server '$SU' create-admin chief </dev/null"
expect fail "shorter than 8" -- sh -c "echo short | '$bxdb' --server '$SU' create-admin --password-file - chief"
printf 'Chief-Adm-2026\n' >"$parent/admin.pw"
expect 0 "administrator chief made in brovix" -- "$bxdb" --server "$SU" create-admin --password-file "$parent/admin.pw" --name "Д'Артаньян" chief
check "the password is kept as a SCRAM verifier" \
  test "$(q postgres Srv-super-2026 -c "select rolpassword like 'SCRAM-SHA-256\$4096:%' from pg_authid where rolname = 'chief'")" = t
check "the administrator logs in with it and reads the clients" \
  test "$(q chief Chief-Adm-2026 -c "select count(*) from brovix.clients")" = 0
check "the administrator is an administrator of the programs" \
  test "$(q chief Chief-Adm-2026 -c "select last_name || ' ' || (select count(*) > 0 from user_app_belong_to u where u.personal_id = p.personal_id) from personal p where user_login = 'CHIEF'")" = "Д'Артаньян true"
check "the administrator is no superuser" \
  test "$(q postgres Srv-super-2026 -c "select rolsuper or rolcreaterole or rolcreatedb from pg_roles where rolname = 'chief'")" = f
# An administrator's staff login, made in bxAdmin's way, can log its refusals now that the lines are in.
q chief Chief-Adm-2026 -c "select bvx_rights.refuse('probe_object', 'C')" >"$out" 2>&1
check "the refusal was logged by the side login" \
  test "$(q postgres Srv-super-2026 -c "select count(*) from event_log where event_code = 'RIGHT_REFUSED' and user_login = 'CHIEF'")" = 1
check "without 'refusal not logged'" sh -c "! grep -q 'not logged' '$out'"
expect fail "has an administrator already" -- "$bxdb" --server "$SU" create-admin --password-file "$parent/admin.pw" second

# One Brovix database per cluster: the second is refused before anything is made in it.
expect fail "already holds the Brovix database brovix.*another cluster" -- "$bxdb" --server "$SU" load --no-demo other
check "the second database has no schema of ours" \
  test "$(q postgres Srv-super-2026 -c "select count(*) from pg_database where datname = 'other'")" = 0
# A load of the loaded one names the upgrade; the upgrade keeps the administrator.
expect fail "already loaded" -- "$bxdb" --server "$SU" load
expect 0 "upgraded brovix" -- "$bxdb" --server "$SU" upgrade
check "the upgrade's backup is in the backups folder" test -s "$(sed -n 's/^bxdb: backup of brovix before the upgrade: //p' "$out")"
check "the administrator is kept" test "$(q chief Chief-Adm-2026 -c "select count(*) from personal where user_login = 'CHIEF'")" = 1

# Backups over the connect string, as the backup login (no superuser), and a restore swapped in
# by the superuser: the shared commands of the private cluster's road.
printf 'Backup-Login-2026\n' >"$parent/backup.pw"
expect 0 "password of brovix_backup set" -- "$bxdb" --server "$SU" role-password --password-file "$parent/backup.pw" brovix_backup
BK="host=127.0.0.1 port=$port user=brovix_backup"
check "the backup login is no superuser, staff or owner" \
  test "$(q postgres Srv-super-2026 -c "select rolsuper or pg_has_role(oid, 'brovix_staff', 'MEMBER') or pg_has_role(oid, 'brovix_owner', 'MEMBER') from pg_roles where rolname = 'brovix_backup'")" = f
expect fail "permission denied" -- q brovix_backup Backup-Login-2026 -c "insert into brovix.personal_groups (name, access_level) values ('by the backup login', 1)"
q postgres Srv-super-2026 -c "insert into pgagent.pga_job (jobjclid, jobname) values (1, 'brovix:brovix:backup check')" >"$out" 2>&1 || fatal "a job"
q postgres Srv-super-2026 -c "alter database brovix set work_mem = '7MB'" >"$out" 2>&1 || fatal "a setting of the administrator's"
bk=$parent/backups
mkdir -p "$bk"
for i in 1 2 3; do
  expect 0 "backup of brovix: $bk/brovix-[0-9]{8}-[0-9]{6}(-[0-9]+)?\.dump" -- env PGPASSWORD=Backup-Login-2026 BROVIX_BACKUPS="$bk" "$bxdb" --server "$BK" backup --keep 2
done
check "--keep 2 removed the oldest" grep -q "removed the old backup $bk/brovix-" "$out"
check "two backups stay, no partial file" test "$(ls -A "$bk" | grep -c '^brovix-.*\.dump$') $(ls -A "$bk" | grep -c partial)" = "2 0"
touch "$bk/brovix-manual.dump"
expect 0 "backup of brovix" -- env PGPASSWORD=Backup-Login-2026 BROVIX_BACKUPS="$bk" "$bxdb" --server "$BK" backup --keep 1
check "--keep leaves a file of another name alone" test -e "$bk/brovix-manual.dump" -a "$(ls "$bk" | grep -c '^brovix-[0-9]')" = 1
dump=$(ls "$bk"/brovix-[0-9]*.dump)
check "the backup is readable by its owner only" test "$(stat -c %a "$dump")" = 600
check "the backup carries the database's settings" \
  sh -c "'$PGBIN/pg_restore' -C --schema-only -f - '$dump' | grep -q \"ALTER DATABASE brovix SET work_mem TO '7MB'\""
expect fail "the backup of brovix failed; no backup was written" -- env PGPASSWORD=Plain-2026 BROVIX_BACKUPS="$bk" "$bxdb" --server "host=127.0.0.1 port=$port user=plain" backup brovix "$parent/plain.dump"
check "a login that may not read it all writes no backup" test ! -e "$parent/plain.dump" -a -z "$(ls -A "$parent" | grep partial)"
# What came after the backup is gone once it is restored; the job and the settings are back.
q postgres Srv-super-2026 -c "insert into brovix.personal_groups (name, access_level) values ('after the backup', 1)" >"$out" 2>&1 || fatal "a row"
expect fail "needs a superuser" -- env PGPASSWORD=Backup-Login-2026 "$bxdb" --server "$BK" restore "$dump"
expect 0 "restored $dump into brovix; the database as it was is kept as brovix_before_restore_[0-9_]+ " -- "$bxdb" --server "$SU" restore "$dump"
kept=$(sed -n 's/.* kept as \(brovix_before_restore_[0-9_]*\) .*/\1/p' "$out")
check "the restored database lacks the row made after the backup" \
  test "$(q postgres Srv-super-2026 -c "select count(*) from brovix.personal_groups where name = 'after the backup'")" = 0
check "the kept one has it" test "$(PGPASSWORD=Srv-super-2026 "$PGBIN/psql" -X -tA -d "$SU dbname=$kept" -c "select count(*) from brovix.personal_groups where name = 'after the backup'")" = 1
check "the restored database has its settings, the administrator's too" \
  test "$(q postgres Srv-super-2026 -c "select array_to_string(setconfig, ' ') from pg_db_role_setting where setdatabase = (select oid from pg_database where datname = 'brovix') and setrole = 0")" \
    = "search_path=brovix, oracle, pg_catalog, public DateStyle=ISO, DMY standard_conforming_strings=on work_mem=7MB"
check "staff make no temporary tables in it" test "$(q postgres Srv-super-2026 -c "select has_database_privilege('brovix_staff', 'brovix', 'TEMP')")" = f
check "it has the job engine's trigger" test "$(q postgres Srv-super-2026 -c "select count(*) from pg_trigger where tgname = 'bvx_fixed_step' and tgrelid = 'pgagent.pga_job'::regclass")" = 1
check "its job runs its step in it, over the agent's connection" \
  test "$(q postgres Srv-super-2026 -c "select string_agg(s.jstdbname || '|' || s.jstconnstr, ' ') from pgagent.pga_job j join pgagent.pga_jobstep s on s.jstjobid = j.jobid where j.jobname = 'brovix:brovix:backup check'")" = "brovix|"
check "the administrator logs in to it" test "$(q chief Chief-Adm-2026 -c "select count(*) from personal where user_login = 'CHIEF'")" = 1
q postgres Srv-super-2026 -c "drop database $kept" >"$out" 2>&1 || fatal "dropping $kept"

# The senders' logins do their work and no more.
printf 'Sms-Sender-2026\n' >"$parent/sms.pw"
printf 'Mail-Sender-2026\n' >"$parent/mail.pw"
expect fail "ROLE one of" -- "$bxdb" --server "$SU" role-password --password-file "$parent/sms.pw" chief
expect 0 "password of brovix_sms_sender set" -- "$bxdb" --server "$SU" role-password --password-file "$parent/sms.pw" brovix_sms_sender
expect 0 "password of brovix_mail_sender set" -- "$bxdb" --server "$SU" role-password --password-file "$parent/mail.pw" brovix_mail_sender
q postgres Srv-super-2026 >/dev/null <<'SQL'
insert into notification_call_types (code, name) values ('SMS', 'SMS') on conflict do nothing;
insert into notifications (notification_id, notification_call_type, addresses, subject) values (-77, 'SMS', '+79160000077', 'probe');
insert into notification_outbox (notification_id, call_type, addresses, message, process_state)
values (-77, 'SMS', '+79160000077', 'probe', 'queued');
insert into brovix.mail_queue (mail_list, subject, message, process_state, queue_dt)
values ('someone@example.org', 'probe', 'text', 'queued', localtimestamp(0) - interval '1 minute');
update notification_process_options
   set login = 'brovix', smpt_server_address = 'http://127.0.0.1:1', sms_protocol = 1,
       send_req_template = '%HTTP%%GATEWAY%/send?login=%LOGIN%&psw=%PASSWORD%&phones=%DST_ADDRESS%&mes=%TEXT%'
 where options_id = 1;
update bvx_sms_gateway.secrets set password = 'probe-secret' where options_id = 1;
SQL
expect 0 "^1\|t$" -- q brovix_sms_sender Sms-Sender-2026 -c "with d as (select * from bvx_sms_gateway.due_requests(10)) select count(*), bool_and(d.url like '%psw=probe-secret&phones=%2B79160000077%') from d cross join lateral (select bvx_sms_gateway.report(d.notification_outbox_id, true, 'ok', 'g-1')) x"
check "the SMS sender's report reached the outbox" \
  test "$(q postgres Srv-super-2026 -c "select process_state || ' ' || gateway_id from notification_outbox where notification_id = -77")" = "sent g-1"
for sql in "select count(*) from brovix.clients" "select count(*) from bvx_sms_gateway.secrets" \
           "select count(*) from brovix.notification_outbox" "select count(*) from brovix.mail_queue" \
           "select brovix.get_global_param('mail_smtp_server')"; do
  expect fail "permission denied" -- q brovix_sms_sender Sms-Sender-2026 -c "$sql"
done
expect 0 "^1$" -- q brovix_mail_sender Mail-Sender-2026 -c "select count(*) from brovix.mail_queue where process_state = 'queued'"
expect 0 "^t$" -- q brovix_mail_sender Mail-Sender-2026 -c "select bvx_mail_queue.sender_setting('pin_key') is null and bvx_mail_queue.sender_setting('mail_smtp_tls') is not distinct from '0'"
for sql in "select count(*) from brovix.clients" "select last_name from brovix.personal" \
           "select count(*) from bvx_sms_gateway.due_requests(1)" "delete from brovix.mail_queue" \
           "update brovix.mail_queue set mail_list = 'x@example.org'" "select count(*) from brovix.global_params"; do
  expect fail "permission denied" -- q brovix_mail_sender Mail-Sender-2026 -c "$sql"
done
# The real senders, as their own logins, do a round.
bin=${BROVIX_BIN:-$here/../build/bin}
if [ -x "$bin/bxSmsSender" ]; then
  expect 0 "sent 0, failed 0" -- env PGPASSWORD=Sms-Sender-2026 "$bin/bxSmsSender" --once --timeout 500 \
    --db "host=127.0.0.1 port=$port user=brovix_sms_sender dbname=brovix"
fi
if [ -x "$bin/bxMailSender" ]; then
  expect 0 "mail [0-9]+: deferred" -- env PGPASSWORD=Mail-Sender-2026 "$bin/bxMailSender" --once \
    --smtp 127.0.0.1:1 --db "host=127.0.0.1 port=$port user=brovix_mail_sender dbname=brovix"
  check "the mail sender wrote the outcome on its mail" \
    test "$(q postgres Srv-super-2026 -c "select process_state || ' ' || (process_msg <> '') from brovix.mail_queue where subject = 'probe'")" = "queued true"
fi
# A staff login, an administrator's even, is no sender.
for sql in "select count(*) from bvx_sms_gateway.due_requests(1)" "select bvx_mail_queue.sender_setting('mail_smtp_tls')"; do
  expect fail "permission denied" -- q chief Chief-Adm-2026 -c "$sql"
done
for role in brovix_mail_sender brovix_sms_sender brovix_job_agent; do
  check "$role is no superuser and holds no staff or owner role" \
    test "$(q postgres Srv-super-2026 -c "select rolsuper or pg_has_role(oid, 'brovix_staff', 'MEMBER') or ('$role' <> 'brovix_job_agent' and pg_has_role(oid, 'brovix_owner', 'MEMBER')) from pg_roles where rolname = '$role'")" = f
done

# The pooler's look-up: its login may call it and finds staff secrets only.
printf 'Pooler-Auth-2026\n' >"$parent/pooler.pw"
expect 0 "password of brovix_pooler set" -- "$bxdb" --server "$SU" role-password --password-file "$parent/pooler.pw" brovix_pooler
expect 0 "^chief\|SCRAM-SHA-256" -- q brovix_pooler Pooler-Auth-2026 -c "select usename, passwd from bvx_pooler.lookup('chief')"
expect 0 "^0$" -- q brovix_pooler Pooler-Auth-2026 -c "select count(*) from bvx_pooler.lookup('postgres')"
expect 0 "^0$" -- q brovix_pooler Pooler-Auth-2026 -c "select count(*) from bvx_pooler.lookup('brovix_sms_sender')"
expect fail "permission denied" -- q brovix_pooler Pooler-Auth-2026 -c "select rolpassword from pg_authid"
expect fail "permission denied" -- q brovix_pooler Pooler-Auth-2026 -c "select count(*) from brovix.clients"
check "the lookup's owner is no superuser" \
  test "$(q postgres Srv-super-2026 -c "select r.rolsuper from pg_proc p join pg_roles r on r.oid = p.proowner where p.oid = 'bvx_pooler.lookup(text)'::regprocedure")" = f
# The packaged pooler settings for this server: its host and real port, TLS both ways.
expect 0 "^brovix = host=127.0.0.1 port=$port dbname=brovix$" -- "$bxdb" --server "$SU" pooler-config
for key in "pool_mode = session" "client_tls_sslmode = require" "server_tls_sslmode = verify-full" \
           "auth_user = brovix_pooler" "auth_query = select usename, passwd from bvx_pooler.lookup(\$1)"; do
  check "pooler-config: $key" grep -qxF "$key" "$out"
done
check "pooler-config leaves no placeholder" sh -c "! grep -q @ '$out'"
# The units: systemd's own check where it runs, their keys in any case.
units=$here/../dist/systemd
for u in brovix-agent@.service brovix-mail-sender.service brovix-sms-sender.service; do
  for key in "Restart=on-failure" "After=.*postgresql.service"; do
    check "$u: $key" grep -qE "^$key" "$units/$u"
  done
  check "$u runs as no superuser's account but the server's own" sh -c "! grep -qE '^User=root' '$units/$u'"
done
check "the agent logs in as the job login" grep -q "user=brovix_job_agent" "$units/brovix-agent@.service"
check "the backup logs in as the backup login" grep -q "user=brovix_backup" "$units/brovix-backup@.service"
check "the backup's password comes as a credential" grep -qx "LoadCredential=pgpass:/etc/brovix/backup.pgpass" "$units/brovix-backup@.service"
check "the backup runs the server road's backup, keeping a number of them" \
  grep -qx 'ExecStart=/usr/bin/brovix-server --server ${BROVIX_BACKUP_SERVER} backup --keep ${BROVIX_BACKUP_KEEP} %i' "$units/brovix-backup@.service"
for k in mail sms; do
  check "the $k sender's password comes as a credential" grep -qx "LoadCredential=pgpass:/etc/brovix/$k-sender.pgpass" "$units/brovix-$k-sender.service"
done
if command -v systemd-analyze >/dev/null; then
  vdir=$parent/units && mkdir -p "$vdir"
  cp "$units/brovix-agent@.service" "$vdir/brovix-agent@brovix.service"
  # The backup's program is not installed here either.
  sed "s|^ExecStart=/usr/bin/brovix-server|ExecStart=/bin/true|" "$units/brovix-backup@.service" >"$vdir/brovix-backup@brovix.service"
  cp "$units/brovix-backup@.timer" "$vdir/brovix-backup@brovix.timer"
  for k in mail sms; do
    # The senders' programs are not installed here: the check takes a program that is.
    sed "s|^ExecStart=/usr/bin/[A-Za-z]*|ExecStart=/bin/true|" "$units/brovix-$k-sender.service" >"$vdir/brovix-$k-sender.service"
  done
  (cd "$vdir" && systemd-analyze verify --man=no ./*.service ./*.timer) >"$out" 2>&1
  check "systemd-analyze verify finds nothing in the units" test ! -s "$out"
  [ -s "$out" ] && sed 's/^/    /' "$out"
fi

echo "bxdb_server: $passed passed, $failed failed"
[ $failed -eq 0 ]
