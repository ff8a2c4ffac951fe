#!/usr/bin/env bash
# The whole installation, as an operator runs it, on test hosts made here: each host a network
# namespace of its own (veth links to the server) and a root of its own (an overlay over this
# machine's, so that dpkg installs the packages for real and nothing lands outside the test).
#   db   brovix-server and brovix-senders installed, a Debian cluster (pg_createcluster) with
#        TLS, the database loaded by brovix-server, the units' ExecStart run by a supervisor, the
#        nightly backup's unit, a point-in-time restore swapped in by brovix-server
#   d1, d2  brovix-client installed; staff log in over verified TLS
#   mx   the test SMTP host (bxMailSink of the build)
#   install_cases.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: install_cases.sh BUILD_DIR}" && pwd)
if grep -q '^BROVIX_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "a sanitizer build makes no packages (its libraries are shared, not packaged): not run"
  exit 77
fi
[ "$(id -u)" = 0 ] || { echo "needs root (network namespaces, dpkg, a cluster as postgres): not run"; exit 77; }
for c in ip unshare nsenter pg_createcluster openssl python3; do
  command -v $c >/dev/null || { echo "FATAL: $c is missing (tools/install-deps)"; exit 1; }
done
probe=${BROVIX_CONNECT_PROBE:-$build/tools/bxConnectProbe}
for f in "$build/bin/bxMailSink" "$probe"; do
  [ -x "$f" ] || { echo "FATAL: no $f (build it)"; exit 1; }
done

work=$(mktemp -d /tmp/bx-install.XXXXXX)
chmod 755 "$work"
tag=bx$$
tag=${tag:0:8}
hosts="db d1 d2 mx"
failed=0
passed=0
out=$work/out
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
# expect WANT PATTERN -- COMMAND...: the exit status (fail: any but 0) and a line of its output.
expect() {
  local want=$1 pattern=$2; shift 3
  local rc=0 ok=1
  "$@" >"$out" 2>&1 || rc=$?
  if [ "$want" = fail ]; then [ $rc -ne 0 ] || ok=0; else [ $rc -eq "$want" ] || ok=0; fi
  [ -z "$pattern" ] || grep -qiE -- "$pattern" "$out" || ok=0
  if [ $ok -eq 1 ]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAILED: $* (exit $rc, wanted $want and /$pattern/):"; sed 's/^/    /' "$out" | head -30
  fi
}
fatal() { echo "FATAL: $*"; [ -f "$out" ] && sed 's/^/    /' "$out" | tail -30; exit 1; }

cleanup() {
  local h pids
  for h in $hosts; do
    ip netns pids "$tag$h" 2>/dev/null | xargs -r kill -TERM 2>/dev/null
  done
  sleep 1
  for h in $hosts; do
    ip netns pids "$tag$h" 2>/dev/null | xargs -r kill -KILL 2>/dev/null
    ip netns del "$tag$h" 2>/dev/null
  done
  if [ -n "${KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The packages of this build.
"$here/build-packages" "$build" "$work/debs" >"$out" 2>&1 || fatal "the packages were not made"

# The network: db at 198.18.N.1 on a link of its own to each other host (198.18.N.2).
ip netns add "${tag}db" 2>"$out" || fatal "ip netns add does not work here"
n=0
for h in d1 d2 mx; do
  n=$((n + 1))
  ip netns add "$tag$h" || fatal "ip netns add $tag$h"
  ip link add "${tag}a$n" type veth peer name "${tag}b$n" || fatal "veth"
  ip link set "${tag}a$n" netns "${tag}db"
  ip link set "${tag}b$n" netns "$tag$h"
  ip -n "${tag}db" addr add "198.18.$n.1/24" dev "${tag}a$n"
  ip -n "$tag$h" addr add "198.18.$n.2/24" dev "${tag}b$n"
  ip -n "${tag}db" link set "${tag}a$n" up
  ip -n "$tag$h" link set "${tag}b$n" up
done
for h in $hosts; do ip -n "$tag$h" link set lo up; done

# Each host: a mount namespace holding an overlay root (its changes in a tmpfs), this test's
# folder shared into it; a holder process keeps it, commands enter it with nsenter.
start_host() {
  local h=$1 r=$work/hosts/$1
  mkdir -p "$r"
  ip netns exec "$tag$h" unshare --mount --propagation private bash -c '
    set -e
    r=$1 work=$2
    mount -t tmpfs -o size=4g tmpfs "$r"
    mkdir "$r/upper" "$r/work" "$r/root"
    mount -t overlay overlay -o "lowerdir=/,upperdir=$r/upper,workdir=$r/work" "$r/root"
    for d in proc sys dev; do mount --rbind "/$d" "$r/root/$d"; done
    mount -t tmpfs tmpfs "$r/root/run"
    mount -t tmpfs tmpfs "$r/root/tmp"
    mkdir -p "$r/root$work"
    mount --bind "$work" "$r/root$work"
    echo $$ >"$work/$3.pid"
    exec chroot "$r/root" sleep infinity' _ "$r" "$work" "$h" </dev/null >"$work/$h.holder.log" 2>&1 &
  local i
  for i in $(seq 100); do [ -s "$work/$h.pid" ] && break; sleep 0.1; done
  [ -s "$work/$h.pid" ] || { cat "$work/$h.holder.log"; fatal "host $h did not start"; }
  sleep 0.2
}
on() { local h=$1; shift; nsenter -t "$(cat "$work/$h.pid")" -m -n -r -w -- "$@"; }
for h in $hosts; do start_host "$h"; done
on d1 sh -c 'echo "198.18.1.1 db.brovix.test" >>/etc/hosts'
on d2 sh -c 'echo "198.18.2.1 db.brovix.test" >>/etc/hosts'
on db sh -c 'echo "198.18.1.1 db.brovix.test" >>/etc/hosts'

# Certificates: the operator's authority and the server's certificate for db.brovix.test; a
# rogue server's self-signed one for the same name.
tls=$work/tls
mkdir -p "$tls"
(
  cd "$tls" || exit 1
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=Brovix test authority" -keyout ca.key -out root.crt
  openssl req -newkey rsa:2048 -nodes -subj "/CN=db.brovix.test" -keyout server.key -out server.csr
  printf 'subjectAltName=DNS:db.brovix.test\n' >san.ext
  openssl x509 -req -in server.csr -CA root.crt -CAkey ca.key -CAcreateserial -days 30 -extfile san.ext -out server.crt
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=db.brovix.test" \
    -addext "subjectAltName=DNS:db.brovix.test" -keyout rogue.key -out rogue.crt
) >"$out" 2>&1 || fatal "openssl"

# The server host: the packages installed by dpkg, with their dependencies from this machine.
expect 0 'Setting up brovix-server' -- on db dpkg -i "$work/debs/brovix-server_"*.deb "$work/debs/brovix-senders_"*.deb
check "db: brovix-server installed" test "$(on db dpkg-query -W -f='${db:Status-Abbrev}' brovix-server)" = "ii "
check "brovix-server installs nothing outside the host" test ! -e /usr/bin/brovix-server
for u in brovix-agent@brovix.service brovix-mail-sender.service brovix-sms-sender.service; do
  expect 0 '' -- on db systemd-analyze verify --man=no "$u"
  check "systemd-analyze verify $u says nothing" test ! -s "$out"
done

# A Debian cluster, as the administrator makes it: TLS, staff only over TLS, the side logins'
# lines that brovix-server check asks for, the guard module from the package.
on db pg_createcluster 15 brovix -p 5432 -- --auth-local=peer --auth-host=scram-sha-256 >"$out" 2>&1 || fatal "pg_createcluster"
conf=/etc/postgresql/15/brovix
on db install -o postgres -g postgres -m 0600 "$tls/server.key" "$conf/server.key"
on db install -o postgres -g postgres -m 0644 "$tls/server.crt" "$conf/server.crt"
on db sh -c "cat >>$conf/postgresql.conf" <<CONF
listen_addresses = '*'
ssl = on
ssl_cert_file = '$conf/server.crt'
ssl_key_file = '$conf/server.key'
shared_preload_libraries = 'brovix_guard'
CONF
on db sh -c "{ echo 'local brovix brovix_event_log,brovix_job_agent peer map=brovix_side'; cat $conf/pg_hba.conf;
  echo 'hostssl brovix all 198.18.0.0/16 scram-sha-256'; echo 'hostnossl all all 0.0.0.0/0 reject'; } >$conf/pg_hba.new &&
  mv $conf/pg_hba.new $conf/pg_hba.conf && chown postgres:postgres $conf/pg_hba.conf &&
  printf 'brovix_side postgres brovix_event_log\nbrovix_side postgres brovix_job_agent\n' >>$conf/pg_ident.conf"
on db pg_ctlcluster 15 brovix start >"$out" 2>&1 || { on db sh -c 'tail -20 /var/log/postgresql/postgresql-15-brovix.log' >>"$out"; fatal "the cluster did not start"; }
# A rogue server on the same host, with a certificate of its own.
on db pg_createcluster 15 rogue -p 5433 >"$out" 2>&1 || fatal "pg_createcluster rogue"
on db install -o postgres -g postgres -m 0600 "$tls/rogue.key" /etc/postgresql/15/rogue/rogue.key
on db install -o postgres -g postgres -m 0644 "$tls/rogue.crt" /etc/postgresql/15/rogue/rogue.crt
on db sh -c "printf \"listen_addresses = '*'\nssl = on\nssl_cert_file = '/etc/postgresql/15/rogue/rogue.crt'\nssl_key_file = '/etc/postgresql/15/rogue/rogue.key'\n\" >>/etc/postgresql/15/rogue/postgresql.conf &&
  echo 'hostssl all all 198.18.0.0/16 scram-sha-256' >>/etc/postgresql/15/rogue/pg_hba.conf"
on db pg_ctlcluster 15 rogue start >"$out" 2>&1 || fatal "the rogue cluster did not start"

# The database, by the packaged loader as the cluster's superuser over its socket.
as_pg() { on db runuser -u postgres -- env HOME=/var/lib/postgresql "$@"; }
expect 0 'no daemon started' -- as_pg brovix-server load --demo
expect 0 'has the login lines the side logins need' -- as_pg brovix-server check
check "the guard is loaded" test "$(as_pg psql -XAtq -c "select current_setting('brovix_guard.active', true)")" = on
echo 'Mail-sender-2026' >"$work/mail.pw"
echo 'Sms-sender-2026' >"$work/sms.pw"
expect 0 'password of brovix_mail_sender set' -- as_pg brovix-server role-password --password-file "$work/mail.pw" brovix_mail_sender
expect 0 'password of brovix_sms_sender set' -- as_pg brovix-server role-password --password-file "$work/sms.pw" brovix_sms_sender

# The services' settings, as README says: connect strings in the conffiles, passwords in
# .pgpass files of root's.
on db sh -c "cat >/etc/brovix/mail-sender.conf" <<CONF
BROVIX_DB=host=db.brovix.test port=5432 dbname=brovix user=brovix_mail_sender sslmode=verify-full sslrootcert=/etc/brovix/root.crt
BROVIX_SMTP=198.18.3.2:2525
CONF
on db sh -c "cat >/etc/brovix/sms-sender.conf" <<CONF
BROVIX_DB=host=db.brovix.test port=5432 dbname=brovix user=brovix_sms_sender sslmode=verify-full sslrootcert=/etc/brovix/root.crt
CONF
on db install -m 0644 "$tls/root.crt" /etc/brovix/root.crt
on db sh -c "umask 077; echo 'db.brovix.test:5432:brovix:brovix_mail_sender:$(cat "$work/mail.pw")' >/etc/brovix/mail-sender.pgpass;
  echo 'db.brovix.test:5432:brovix:brovix_sms_sender:$(cat "$work/sms.pw")' >/etc/brovix/sms-sender.pgpass"

# The test SMTP host.
mkdir -p "$work/mail"
on mx "$build/bin/bxMailSink" --dir "$work/mail" --listen 198.18.3.2 --port 2525 </dev/null >"$work/sink.log" 2>&1 &

# The units, as systemd would run them.
mkdir -p "$work/units"
SUPERVISOR_MAX_RESTART_SEC=1 on db python3 "$here/tests/unit-supervisor" "$work/units" \
  /lib/systemd/system/brovix-agent@.service:brovix /lib/systemd/system/brovix-mail-sender.service \
  /lib/systemd/system/brovix-sms-sender.service </dev/null >"$work/supervisor.log" 2>&1 &
sessions() {
  as_pg psql -XAtq -d brovix -c "select string_agg(distinct usename || '/' || coalesce(s.ssl::text, '-'), ' ' order by usename || '/' || coalesce(s.ssl::text, '-'))
    from pg_stat_activity a left join pg_stat_ssl s using (pid) where usename in ('brovix_job_agent', 'brovix_mail_sender', 'brovix_sms_sender')"
}
for i in $(seq 150); do
  [ "$(sessions)" = "brovix_job_agent/false brovix_mail_sender/true brovix_sms_sender/true" ] && break
  sleep 0.2
done
check "the three services are logged in, the senders over TLS ($(sessions))" \
  test "$(sessions)" = "brovix_job_agent/false brovix_mail_sender/true brovix_sms_sender/true"
check "no service's login is a superuser or staff" test "$(as_pg psql -XAtq -c "select count(*) from pg_roles r
   where r.rolname in ('brovix_job_agent', 'brovix_mail_sender', 'brovix_sms_sender')
     and (r.rolsuper or pg_has_role(r.oid, 'brovix_staff', 'MEMBER'))")" = 0
for u in brovix-agent@brovix.service brovix-mail-sender.service brovix-sms-sender.service; do
  pid=$(cat "$work/units/$u.pid" 2>/dev/null)
  uid=$(awk '/^Uid:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  check "$u runs, not as root (uid ${uid:-none})" test -n "$uid" -a "$uid" != 0
  check "$u started once" test "$(wc -l <"$work/units/$u.starts")" = 1
done
pgpid=$(cat "$work/units/brovix-agent@brovix.service.pid")
check "the agent runs as postgres" test "$(stat -c %U "/proc/$pgpid")" = postgres

# The desktops: brovix-client installed; its programs find every library they need.
for h in d1 d2; do
  expect 0 'Setting up brovix-client' -- on $h dpkg -i "$work/debs/brovix-client_"*.deb
  check "$h: the programs' libraries are all there" bash -c "! nsenter -t $(cat "$work/$h.pid") -m -n -r -w -- ldd /usr/bin/bxClients | grep -q 'not found'"
  on $h install -m 0644 "$tls/root.crt" /etc/ssl/certs/brovix-root.crt
done
staff() { # HOST LOGIN PASSWORD CONNINFO-EXTRA SQL
  on "$1" env PGPASSWORD="$3" psql -XAtq -v ON_ERROR_STOP=1 \
    -d "host=db.brovix.test port=5432 dbname=brovix user=$2 $4" -c "$5"
}
tlsok="sslmode=verify-full sslrootcert=/etc/ssl/certs/brovix-root.crt"
expect 0 '^t\|petrov$' -- staff d1 petrov Petrov2026 "$tlsok" "select ssl, current_user from pg_stat_ssl where pid = pg_backend_pid()"
expect 0 '^t\|ivanov$' -- staff d2 ivanov Ivanov2026 "$tlsok" "select ssl, current_user from pg_stat_ssl where pid = pg_backend_pid()"

# A payment booked by the operator on d2 is seen by the administrator on d1.
acct=$(as_pg psql -XAtq -d brovix -c "select min(account_id) from brovix.accounts")
[ -n "$acct" ] || fatal "the demo has no account"
paid="select coalesce(string_agg((payment_sum + nds_sum)::text, ' '), 'none') from brovix.payment_docs where account_id = $acct and name = 'Платёж с d2'"
check "no such payment before" test "$(staff d1 petrov Petrov2026 "$tlsok" "$paid")" = none
expect 0 '' -- staff d2 ivanov Ivanov2026 "$tlsok" "call brovix.reg_payment($acct, localtimestamp(0), 123.45, 'RUB', '1', 'Платёж с d2')"
check "the payment of d2 seen on d1, to the kopeck" test "$(staff d1 petrov Petrov2026 "$tlsok" "$paid")" = 123.45

# The programs' connection layer: a network host is verified with no sslmode set, as a
# desktop's [server] names only the host and the authority.
program() { # HOST LOGIN PASSWORD SQL [KEY=VALUE...]
  local h=$1 u=$2 pw=$3 sql=$4; shift 4
  printf '%s\n' "$pw" | on "$h" env -u PGSSLMODE "$probe" db.brovix.test/brovix "$u" "$sql" "$@"
}
expect 0 '^true$' -- program d1 petrov Petrov2026 "select ssl::text from pg_stat_ssl where pid = pg_backend_pid()" sslrootcert=/etc/ssl/certs/brovix-root.crt
expect 0 '^123.45$' -- program d1 petrov Petrov2026 "$paid" sslrootcert=/etc/ssl/certs/brovix-root.crt
expect 0 '^verify-full$' -- program d2 ivanov Ivanov2026 "select 'verify-full' from pg_stat_ssl where pid = pg_backend_pid() and ssl" sslrootcert=/etc/ssl/certs/brovix-root.crt
expect fail 'не подтвердил свой сертификат' -- program d1 petrov Petrov2026 "select 1" sslrootcert="$tls/rogue.crt"
expect fail 'не подтвердил свой сертификат' -- program d2 ivanov Ivanov2026 "select 1" sslrootcert=/etc/ssl/certs/brovix-root.crt port=5433
expect fail 'no encryption' -- program d2 ivanov Ivanov2026 "select 1" sslmode=disable

# Refused: plain TCP, a wrong authority, the address instead of the certificate's name, a rogue
# server; no password is sent to one that is not verified.
expect fail 'no encryption' -- staff d1 petrov Petrov2026 "sslmode=disable" "select 1"
expect fail 'certificate verify failed' -- staff d1 petrov Petrov2026 "sslmode=verify-full sslrootcert=$tls/rogue.crt" "select 1"
expect fail 'does not match host name' -- on d1 env PGPASSWORD=Petrov2026 psql -XAtq -d "host=198.18.1.1 dbname=brovix user=petrov $tlsok" -c "select 1"
expect fail 'certificate verify failed' -- on d1 env PGPASSWORD=Petrov2026 psql -XAtq -d "host=db.brovix.test port=5433 dbname=postgres user=petrov $tlsok" -c "select 1"

# A mail queued in the database reaches the SMTP host through the mail sender.
as_pg psql -XAtq -d brovix -v ON_ERROR_STOP=1 -c "do \$\$ declare id_ bigint; begin
  call bvx_mail_queue.begin_mail(id_, row('billing@operator.test', 'client@example.test', null, 'Проверка установки', 'Текст', 0)::bvx_mail_queue.r_mail_data);
  call bvx_mail_queue.end_mail(id_, row(0, localtimestamp(0), 0, null)::bvx_mail_queue.r_mail_queue_params); end \$\$" >"$out" 2>&1 \
  || fatal "the mail was not queued"
for i in $(seq 150); do ls "$work/mail"/mail_*/subject.txt >/dev/null 2>&1 && break; sleep 0.2; done
check "the mail reached the SMTP host" grep -qs 'Проверка установки' "$work/mail"/mail_*/subject.txt
check "its envelope names the recipient" grep -qs 'client@example.test' "$work/mail"/mail_*/envelope.txt

# A service that fails is started again (Restart=on-failure) and logs in again.
old=$(cat "$work/units/brovix-mail-sender.service.pid")
kill -KILL "$old"
for i in $(seq 100); do [ "$(wc -l <"$work/units/brovix-mail-sender.service.starts")" -ge 2 ] && break; sleep 0.2; done
check "the mail sender was started again" test "$(wc -l <"$work/units/brovix-mail-sender.service.starts")" -ge 2
for i in $(seq 100); do
  [ "$(as_pg psql -XAtq -c "select count(*) from pg_stat_activity where usename = 'brovix_mail_sender'")" = 1 ] && break; sleep 0.2
done
check "and logged in again" test "$(as_pg psql -XAtq -c "select count(*) from pg_stat_activity where usename = 'brovix_mail_sender'")" = 1

# The nightly backup: its unit's ExecStart under the supervisor, as the backup login with its
# password as a credential, twice with one backup of brovix to keep.
echo 'Backup-login-2026' >"$work/backup.pw"
expect 0 'password of brovix_backup set' -- as_pg brovix-server role-password --password-file "$work/backup.pw" brovix_backup
on db sh -c "umask 077; echo 'localhost:5432:*:brovix_backup:$(cat "$work/backup.pw")' >/etc/brovix/backup.pgpass; echo BROVIX_BACKUP_KEEP=1 >/etc/brovix/backup-brovix.conf"
check "the package made the backups' folder, the server account's alone" test "$(on db stat -c '%a %U' /var/backups/brovix)" = "700 postgres"
expect 0 '' -- on db systemd-analyze verify --man=no brovix-backup@brovix.timer
check "systemd-analyze verify brovix-backup@brovix.timer says nothing" test ! -s "$out"
for run in 1 2; do
  mkdir -p "$work/backup$run"
  expect 0 '' -- on db python3 "$here/tests/unit-supervisor" "$work/backup$run" /lib/systemd/system/brovix-backup@.service:brovix
  check "backup $run: the unit says where it wrote" grep -qE "backup of brovix: /var/backups/brovix/brovix-[0-9-]+\.dump" "$work/backup$run/brovix-backup@brovix.service.log"
  [ $? -eq 0 ] || sed 's/^/    /' "$work/backup$run/brovix-backup@brovix.service.log" | tail -10
done
check "the second run removed the first: one backup kept" grep -q "removed the old backup /var/backups/brovix/brovix-" "$work/backup2/brovix-backup@brovix.service.log"
nightly=$(on db sh -c 'ls /var/backups/brovix/brovix-*.dump')
check "one backup in the folder, the server account's, mode 0600 ($nightly)" \
  test "$(echo "$nightly" | wc -w) $(on db stat -c '%a %U' $nightly 2>/dev/null)" = "1 600 postgres"
check "the backup ran as the backup login" test "$(as_pg psql -XAtq -c "select count(*) from pg_roles where rolname = 'brovix_backup' and not rolsuper")" = 1
check "the nightly backup is a whole archive with the database's settings" \
  sh -c "nsenter -t $(cat "$work/db.pid") -m -n -r -w -- runuser -u postgres -- pg_restore -C --schema-only -f - $nightly | grep 'ALTER DATABASE brovix SET search_path' >/dev/null"

# Point-in-time restore on the server host: the cluster archives its WAL, a base backup, a
# payment before the chosen time and one after; the server recovered up to that time in a cluster
# of its own, backed up, and restored over brovix: the first payment only, jobs pointed at it.
on db install -d -o postgres -g postgres -m 0700 /var/lib/postgresql/brovix-wal
on db sh -c "cat >$conf/conf.d/archive.conf" <<'CONF'
archive_mode = on
archive_command = 'test ! -f /var/lib/postgresql/brovix-wal/%f && cp %p /var/lib/postgresql/brovix-wal/%f'
CONF
on db pg_ctlcluster 15 brovix restart >"$out" 2>&1 || fatal "the cluster did not restart with archiving"
as_pg pg_basebackup -D /var/lib/postgresql/brovix-base -X stream -c fast >"$out" 2>&1 || fatal "pg_basebackup"
expect 0 '' -- staff d2 ivanov Ivanov2026 "$tlsok" "call brovix.reg_payment($acct, localtimestamp(0), 11.11, 'RUB', '1', 'До выбранного времени')"
chosen=$(as_pg psql -XAtq -c "select clock_timestamp()::text")
expect 0 '' -- staff d2 ivanov Ivanov2026 "$tlsok" "call brovix.reg_payment($acct, localtimestamp(0), 22.22, 'RUB', '1', 'После выбранного времени')"
seg=$(as_pg psql -XAtq -c "select pg_walfile_name(pg_switch_wal())")
for i in $(seq 300); do on db test -f "/var/lib/postgresql/brovix-wal/$seg" && break; sleep 0.2; done
on db test -f "/var/lib/postgresql/brovix-wal/$seg" || fatal "the segment $seg never reached the archive"
expect 0 "recovered up to" -- as_pg brovix-server recover /var/lib/postgresql/brovix-base /var/lib/postgresql/brovix-wal "$chosen" /var/lib/postgresql/brovix-pitr
expect 0 "backup of brovix: /var/backups/brovix/brovix-pitr.dump" -- \
  as_pg brovix-server --server host=/var/lib/postgresql/brovix-pitr/run backup brovix /var/backups/brovix/brovix-pitr.dump
as_pg /usr/lib/postgresql/15/bin/pg_ctl -D /var/lib/postgresql/brovix-pitr/pgdata -m fast -w stop >/dev/null 2>&1
# The services logged in again after the restart: the agent's session is in the swap's way.
agent_on() { as_pg psql -XAtq -c "select count(*) from pg_stat_activity where usename = 'brovix_job_agent' and datname = 'brovix'"; }
for i in $(seq 150); do [ "$(agent_on)" = 1 ] && break; sleep 0.2; done
expect fail "sessions are open on brovix \(above\); brovix is as it was" -- as_pg brovix-server restore /var/backups/brovix/brovix-pitr.dump
check "a restore without --terminate-sessions names the job agent's session" grep -q "brovix_job_agent, brovix-agent, since" "$out"
[ $? -eq 0 ] || sed 's/^/    /' "$out" | head -10
expect 0 "restored /var/backups/brovix/brovix-pitr.dump into brovix; the database as it was is kept as brovix_before_restore_" -- \
  as_pg brovix-server restore --terminate-sessions /var/backups/brovix/brovix-pitr.dump
kept=$(sed -n 's/.* kept as \(brovix_before_restore_[0-9_]*\) .*/\1/p' "$out")
pay="select string_agg(name || ' ' || (payment_sum + nds_sum)::text, ', ' order by name) from brovix.payment_docs where account_id = $acct and name like '%выбранного времени'"
check "restored: the payment before the chosen time only" test "$(staff d1 petrov Petrov2026 "$tlsok" "$pay")" = "До выбранного времени 11.11"
check "the database as it was is kept with both ($kept)" \
  test "$(as_pg psql -XAtq -d "$kept" -c "$pay")" = "До выбранного времени 11.11, После выбранного времени 22.22"
check "the restored database's jobs are its own" test "$(as_pg psql -XAtq -d brovix -c "select count(*) filter (where j.jobname like 'brovix:brovix:%' and s.jstdbname = 'brovix' and s.jstconnstr = '') || ' ' || count(*)
   from pgagent.pga_job j join pgagent.pga_jobstep s on s.jstjobid = j.jobid where j.jobname like 'brovix:%'" | awk '$1 == $2 && $1 > 0 {print "ok"}')" = ok
check "it has the job engine's trigger and its settings" test "$(as_pg psql -XAtq -d brovix -c "select count(*) from pg_trigger where tgname = 'bvx_fixed_step'")|$(as_pg psql -XAtq -d brovix -c 'show search_path')" = "1|brovix, oracle, pg_catalog, public"
for i in $(seq 150); do [ "$(agent_on)" = 1 ] && break; sleep 0.2; done
check "the job agent's service is logged in to the restored database" test "$(agent_on)" = 1

# Removal on the hosts, by dpkg with the maintainer scripts run there: the services stopped
# first, the senders purged with their passwords, the server's settings left to the server.
kill -TERM "$(ip netns pids "${tag}db" | while read -r p; do grep -qs unit-supervisor "/proc/$p/cmdline" && echo "$p"; done | head -n 1)" 2>/dev/null
for i in $(seq 50); do [ "$(sessions)" = "" ] && break; sleep 0.2; done
check "the supervisor stopped the services" test -z "$(sessions)"
expect 0 'Purging configuration files for brovix-senders' -- on db dpkg -P brovix-senders
check "purged: the senders' programs, settings and passwords gone" on db sh -c '! ls /usr/bin/bxMailSender /etc/brovix/mail-sender.conf /etc/brovix/mail-sender.pgpass /etc/brovix/sms-sender.pgpass 2>/dev/null | grep -q .'
check "the server's settings stay" on db test -f /etc/brovix/agent.conf
expect 0 'Removing brovix-client' -- on d1 dpkg -r brovix-client
check "d1: the programs and their entries gone" on d1 sh -c '! ls /usr/bin/bxClients /usr/share/applications/brovix-bxClients.desktop 2>/dev/null | grep -q .'


echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
