#!/usr/bin/env bash
# The Debian packages of a build (tools/build-packages): their control data, contents and
# maintainer scripts, installed into and removed from a root of their own with dpkg --root, the
# units verified in that root. With the word "lintian": Debian's lintian over the packages
# (exit 77, skipped, where lintian is not installed: tools/install-deps lint).
#   packages_cases.sh BUILD_DIR [lintian]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: packages_cases.sh BUILD_DIR [lintian]}
mode=${2:-}
# A sanitizer build's programs need the sanitizers' runtime and the suite's shared libraries,
# which no package carries: packages are made from the normal build.
if grep -q '^BROVIX_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "a sanitizer build makes no packages: not run"
  exit 77
fi
if [ "$mode" = lintian ] && ! command -v lintian >/dev/null; then
  echo "lintian is not installed (tools/install-deps lint): not run"
  exit 77
fi
work=$(mktemp -d /tmp/bx-packages.XXXXXX)
trap '[ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"' EXIT
failed=0
passed=0
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
fatal() { echo "FATAL: $*"; exit 1; }

"$here/build-packages" "$build" "$work/debs" >"$work/built" 2>"$work/build.log" \
  || { cat "$work/build.log"; fatal "the packages were not made"; }
version=$(cat "$build/debian/version")
arch=$(dpkg --print-architecture)
deb() { echo "$work/debs/brovix-$1_${version}_${arch}.deb"; }
for p in client server senders; do [ -f "$(deb $p)" ] || fatal "no package brovix-$p"; done

if [ "$mode" = lintian ]; then
  # Errors fail; the warnings of a package made outside Debian's archive are shown, not failed.
  lintian --fail-on error --suppress-tags no-manual-page "$work"/debs/*.deb >"$work/lintian" 2>&1
  rc=$?
  cat "$work/lintian"
  [ $rc -eq 0 ] || { echo "FAILED: lintian found errors"; exit 1; }
  echo "lintian: no errors"
  exit 0
fi

# Each package's listing once (dpkg-deb -c unpacks the whole data part).
for p in client server senders; do dpkg-deb -c "$(deb $p)" >"$work/$p.list" || fatal "dpkg-deb -c brovix-$p"; done
field() { dpkg-deb -f "$(deb "$1")" "$2"; }
has_dep() { field "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx -- "$2"; }
has_file() { awk '{print $6}' "$work/$1.list" | sed 's|^\./|/|' | grep -qx -- "$2"; }

# Control data: what each one needs of the system, and nothing of another's role.
for d in libqt6widgets6 libqt6core6 libpq5 qt6-qpa-plugins; do check "client depends on $d" has_dep client $d; done
for d in postgresql-15 postgresql-15-orafce pgagent perl; do check "server depends on $d" has_dep server $d; done
for d in libpq5 libqt6network6; do check "senders depend on $d" has_dep senders $d; done
check "the client needs no database server" bash -c "! dpkg-deb -f '$(deb client)' Depends | grep -q postgresql"
check "the senders need no database server" bash -c "! dpkg-deb -f '$(deb senders)' Depends | grep -q postgresql"
for p in client server senders; do
  check "brovix-$p: version $version" test "$(field $p Version)" = "$version"
  check "brovix-$p: Installed-Size" bash -c "[ \"\$(dpkg-deb -f '$(deb $p)' Installed-Size)\" -gt 0 ]"
done

# Contents: where the units, the wrapper and the desktop entries expect their files.
programs="bxClients bxPos bxBilling bxBill bxTrafora bxContact bxWinService bxAdmin bvxDebugWindow"
for prog in $programs; do
  check "client: /usr/bin/$prog" has_file client /usr/bin/$prog
  check "client: desktop entry of $prog" has_file client /usr/share/applications/brovix-$prog.desktop
done
check "client: the brovix: handler" has_file client /usr/bin/brovix-url-handler
for f in /usr/bin/brovix-server /usr/share/brovix/tools/bxdb /usr/share/brovix/tools/bxdb-server \
         /usr/share/brovix/tools/bxdb-replicas /usr/share/brovix/tools/bxdb-guard /usr/share/brovix/tools/lib/BxSql.pm \
         /usr/share/brovix/db/modules.txt \
         /usr/share/brovix/db/core/0020_schema_version.sql /usr/share/brovix/dist/pgbouncer/brovix.ini \
         /lib/systemd/system/brovix-agent@.service /etc/brovix/agent.conf \
         /lib/systemd/system/brovix-backup@.service /lib/systemd/system/brovix-backup@.timer /etc/brovix/backup.conf; do
  check "server: $f" has_file server $f
done
if [ -f "$build/lib/brovix_guard.so" ]; then
  check "server: the guard module" has_file server /usr/lib/postgresql/15/lib/brovix_guard.so
fi
for f in /usr/bin/bxMailSender /usr/bin/bxSmsSender /lib/systemd/system/brovix-mail-sender.service \
         /lib/systemd/system/brovix-sms-sender.service /etc/brovix/mail-sender.conf /etc/brovix/sms-sender.conf; do
  check "senders: $f" has_file senders $f
done
for p in client server senders; do
  check "brovix-$p: copyright and changelog" bash -c "grep -q 'doc/brovix-$p/copyright' '$work/$p.list' && grep -q 'doc/brovix-$p/changelog.gz' '$work/$p.list'"
  # Test stand-ins and the tree's own checks are no part of an installation.
  check "brovix-$p ships no test stand-in" bash -c "! grep -qE 'bxMailSink|bxSmsGateway|/tests/|CMakeLists.txt' '$work/$p.list'"
  check "brovix-$p: files are root's" bash -c "! awk '{print \$2}' '$work/$p.list' | grep -qv '^root/root$'"
done
check "the client has no settings of the server" bash -c "! grep -q '\./etc/' '$work/client.list'"

# Control files: conffiles are what the package puts under /etc; the scripts are shell that parses.
mkdir -p "$work/ctl"
for p in client server senders; do
  dpkg-deb -e "$(deb $p)" "$work/ctl/$p"
  [ -f "$work/ctl/$p/md5sums" ] || { failed=$((failed + 1)); echo "FAILED: brovix-$p has no md5sums"; }
  for s in preinst postinst prerm postrm; do
    [ -f "$work/ctl/$p/$s" ] || continue
    check "brovix-$p $s parses" sh -n "$work/ctl/$p/$s"
    check "brovix-$p $s is executable" test -x "$work/ctl/$p/$s"
  done
done
check "server conffiles" test "$(cat "$work/ctl/server/conffiles" 2>/dev/null)" = "$(printf '/etc/brovix/agent.conf\n/etc/brovix/backup.conf')"
check "senders conffiles" test "$(cat "$work/ctl/senders/conffiles" 2>/dev/null)" = "$(printf '/etc/brovix/mail-sender.conf\n/etc/brovix/sms-sender.conf')"
check "client has no conffiles" test ! -e "$work/ctl/client/conffiles"
for p in server senders; do
  check "brovix-$p scripts enable no service" bash -c "! grep -v '^ *#' '$work/ctl/$p/postinst' | grep -qE 'systemctl +(enable|start)'"
done

# Installed into a clean root: dpkg's own database there, the scripts run outside it with
# DPKG_ROOT set (the root holds no shell), the dependencies not installed in it.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"; : >"$root/var/lib/dpkg/available"
dpk() { dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null "$@" >"$work/dpkg.log" 2>&1; }
dpk -i "$(deb client)" "$(deb server)" "$(deb senders)" || { cat "$work/dpkg.log"; fatal "dpkg -i into the root"; }
check "all three installed" test "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}\n' brovix-client brovix-server brovix-senders | grep -c '^ii')" = 3

# Each unit's programs, settings and documentation are there.
for unit in brovix-agent@.service brovix-backup@.service brovix-mail-sender.service brovix-sms-sender.service; do
  u=$root/lib/systemd/system/$unit
  exe=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$u")
  case "$exe" in
    /usr/bin/pgagent) check "$unit: pgagent from the dependency" has_dep server pgagent ;;
    *) check "$unit: $exe installed" test -x "$root$exe" ;;
  esac
  while IFS= read -r ef; do
    case "$ef" in -*) continue ;; esac
    check "$unit: $ef installed" test -f "$root$ef"
  done < <(sed -n 's/^EnvironmentFile=//p' "$u")
  doc=$(sed -n 's|^Documentation=file://||p' "$u")
  check "$unit: its documentation $doc" test -f "$root$doc"
done
for entry in "$root"/usr/share/applications/brovix-*.desktop; do
  exe=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  check "${entry##*/}: $exe installed" test -x "$root$exe"
done
check "the brovix: handler is registered" grep -qx 'MimeType=x-scheme-handler/brovix;' "$root/usr/share/applications/brovix-url-handler.desktop"

# The wrapper runs the packaged loader with the packaged db/ (the same schema files as the tree's)
# and talks to a server, never a private cluster.
check "the backups' folder is the server account's alone" \
  test "$(stat -c '%a %U' "$root/var/backups/brovix" 2>/dev/null)" = "700 $(getent passwd postgres >/dev/null && echo postgres || echo root)"
check "the packaged db/ is the tree's" diff -r -x tests -x CMakeLists.txt -x guard "$here/../db" "$root/usr/share/brovix/db"
PGPORT=1 BROVIX_SHARE=$root/usr/share/brovix "$root/usr/bin/brovix-server" check >"$work/wrap" 2>&1 </dev/null
check "the wrapper goes to Debian's server socket" grep -q 'the server (host=/var/run/postgresql)' "$work/wrap"
BROVIX_SHARE=$root/usr/share/brovix "$root/usr/bin/brovix-server" --server "host=$work/nosuch" check >"$work/wrap" 2>&1 </dev/null
check "the wrapper takes --server" grep -q "cannot reach the server (host=$work/nosuch)" "$work/wrap"

# The units verified by systemd in that root, with the targets they name and the dependency's
# program (a root of its own, so that nothing of it lands in the packages' root).
if command -v systemd-analyze >/dev/null; then
  v=$work/verify
  mkdir -p "$v/usr/bin" "$v/lib/systemd/system"
  cp -a "$root/." "$v/"
  cp -a /lib/systemd/system/*.target "$v/lib/systemd/system/" 2>/dev/null
  for unit in brovix-agent@brovix.service brovix-backup@brovix.timer brovix-mail-sender.service brovix-sms-sender.service; do
    # Without pgagent the agent's unit must fail: the check can fail.
    systemd-analyze verify --man=no --root="$v" "$unit" >"$work/verify.log" 2>&1
    rc=$?
    if [ "$unit" = brovix-agent@brovix.service ]; then
      check "verify fails on a missing program" test $rc -ne 0
      if [ -x /usr/bin/pgagent ]; then
        cp /usr/bin/pgagent "$v/usr/bin/"
        systemd-analyze verify --man=no --root="$v" "$unit" >"$work/verify.log" 2>&1
        rc=$?
      else
        echo "note: pgagent is not installed here: $unit verified without its program"; continue
      fi
    fi
    [ $rc -eq 0 ] && [ ! -s "$work/verify.log" ] || { cat "$work/verify.log"; }
    check "systemd-analyze verify $unit" test $rc -eq 0 -a ! -s "$work/verify.log"
  done
else
  echo "note: no systemd-analyze here: the units are not verified"
fi

# Removal keeps the settings an administrator changed; purge takes them and the senders' passwords.
echo 'BROVIX_AGENT_POLL=30' >>"$root/etc/brovix/agent.conf"
printf 'db:5432:brovix:brovix_mail_sender:secret\n' >"$root/etc/brovix/mail-sender.pgpass"
dpk -r brovix-client brovix-server brovix-senders || { cat "$work/dpkg.log"; fatal "dpkg -r in the root"; }
check "removed: no program left" test ! -e "$root/usr/bin/bxClients" -a ! -e "$root/usr/bin/brovix-server" -a ! -e "$root/usr/bin/bxMailSender"
check "removed: no schema left" test ! -e "$root/usr/share/brovix"
check "removed: the changed conffile kept" grep -q 'BROVIX_AGENT_POLL=30' "$root/etc/brovix/agent.conf"
check "removed: the password file kept" test -f "$root/etc/brovix/mail-sender.pgpass"
dpk -P brovix-client brovix-server brovix-senders || { cat "$work/dpkg.log"; fatal "dpkg -P in the root"; }
check "purged: /etc/brovix gone" test ! -e "$root/etc/brovix"
check "purged: the empty backups' folder gone" test ! -e "$root/var/backups/brovix"
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -type f -print)
check "purged: no file left ($left)" test -z "$left"
check "purged: dpkg knows none of them" test -z "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${db:Status-Abbrev}\n' 'brovix-*' 2>/dev/null | grep -v '^un')"

echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
