#!/usr/bin/env bash
# A throwaway PostgreSQL server that takes only TLS over TCP on 127.0.0.1, for the connection
# layer's tests of server verification.
#   tls_server.sh start DIR PORT   certificates in DIR/certs (ca.crt, rogue.crt), server in DIR/data
#   tls_server.sh stop DIR
set -euo pipefail
action=${1:?start or stop}
dir=${2:?folder}
PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
as_server() {
  if [ "$(id -u)" = 0 ]; then (cd / && runuser -u postgres -- "$@"); else "$@"; fi
}
case "$action" in
  start)
    port=${3:?port}
    mkdir -p "$dir/certs"
    chmod 755 "$dir"
    cd "$dir/certs"
    # The trusted authority, the server's certificate it signs (localhost only), and an
    # authority nobody trusts that signs a certificate of the same names.
    for who in ca rogue; do
      openssl req -x509 -new -nodes -newkey rsa:2048 -days 3650 -subj "/CN=Brovix test $who" \
        -keyout "$who.key" -out "$who.crt" 2>/dev/null
    done
    printf 'subjectAltName=DNS:localhost\n' >san.ext
    openssl req -new -nodes -newkey rsa:2048 -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 3650 \
      -extfile san.ext -out server.crt 2>/dev/null
    chmod 644 ./*.crt
    mkdir -p "$dir/data"
    if [ "$(id -u)" = 0 ]; then chown postgres "$dir/data" server.key server.crt; fi
    chmod 600 server.key
    as_server "$PGBIN/initdb" -D "$dir/data/pg" -U postgres -E UTF8 --locale=C.UTF-8 -A trust -N >/dev/null
    as_server cp "$dir/certs/server.crt" "$dir/certs/server.key" "$dir/data/pg/"
    as_server chmod 600 "$dir/data/pg/server.key"
    as_server sh -c "cat >>'$dir/data/pg/postgresql.conf'" <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = ''
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
fsync = off
CONF
    as_server sh -c "cat >'$dir/data/pg/pg_hba.conf'" <<'HBA'
hostssl   all all 127.0.0.1/32 trust
hostnossl all all 127.0.0.1/32 reject
HBA
    as_server "$PGBIN/pg_ctl" -D "$dir/data/pg" -l "$dir/data/server.log" -w -t 60 start >/dev/null
    ;;
  stop)
    if [ -d "$dir/data/pg" ]; then
      as_server "$PGBIN/pg_ctl" -D "$dir/data/pg" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *) echo "tls_server.sh: unknown action $action" >&2; exit 2 ;;
esac
