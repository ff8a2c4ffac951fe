#!/usr/bin/env bash
# tools/check-db-modules over small trees: what it must refuse and what it must let pass.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
parent=$(mktemp -d /tmp/check-db-modules.XXXXXX)
trap 'rm -rf "$parent"' EXIT
failed=0
passed=0
n=0
# case NAME WANT(0|1) PATTERN: runs the check on the tree being built in $tree.
run_case() {
  local name=$1 want=$2 pattern=$3 out rc=0
  out=$(BROVIX_CHECK_ROOT=$tree "$here/check-db-modules" 2>&1) || rc=$?
  if [ "$rc" = "$want" ] && { [ -z "$pattern" ] || grep -qE -- "$pattern" <<<"$out"; }; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); echo "FAILED: $name (exit $rc, wanted $want and /$pattern/):"; sed 's/^/    /' <<<"$out"
  fi
}
new_tree() { n=$((n + 1)); tree=$parent/t$n; mkdir -p "$tree/db/demo"; }
put() { mkdir -p "$(dirname "$tree/$1")"; cat >"$tree/$1"; }

# The flat folder: one definition per object.
new_tree
put db/100_a.sql <<'SQL'
create table if not exists accounts (account_id bigint primary key);
create or replace function bvx_acc.balance(a bigint) returns numeric language sql as 'select 0';
create or replace function bvx_acc.balance(a bigint, b date) returns numeric language sql as 'select 0';
-- create table accounts (in a comment it is no definition)
create temp table scratch (a int);
SQL
put db/200_b.sql <<'SQL'
do $$ begin execute format('create table brovix.%I (like brovix.%I)', 'x', 'y'); end $$;
create temp table scratch (a int);
create table if not exists client_accounts (id bigint references accounts);
SQL
run_case "overloads in one file, a temp table and a made name pass" 0 ""
put db/300_c.sql <<'SQL'
create table if not exists accounts (account_id bigint primary key, name text);
SQL
run_case "a table made again in another file" 1 "db/300_c.sql:1: brovix.accounts is also created in db/100_a.sql:1"
rm "$tree/db/300_c.sql"
put db/300_c.sql <<'SQL'

create or replace function bvx_acc.balance(a bigint, b date, c int) returns numeric language sql as 'select 0';
SQL
run_case "an overload in another file" 1 "db/300_c.sql:2: bvx_acc.balance is also created in db/100_a.sql:2"

# Modules: each names only its own, the core's and its needs' (and their needs') objects.
new_tree
printf '# a comment\nreports: billing\nclients:\nbilling: clients\nmail:\n' | put db/modules.txt
put db/core/100_session.sql <<'SQL'
create schema if not exists bvx_session;
create or replace function bvx_session.id() returns bigint language sql as 'select 1';
SQL
put db/clients/100_clients.sql <<'SQL'
create table if not exists clients (client_id bigint primary key default bvx_session.id());
SQL
put db/billing/100_bills.sql <<'SQL'
create schema if not exists bvx_bill;
create table if not exists bills (bill_id bigint primary key, client_id bigint references clients);
create or replace function bvx_bill.total(a bigint) returns numeric language sql as 'select 0';
SQL
put db/billing/demo/100_demo_bills.sql <<'SQL'
insert into bills (bill_id, client_id) select 1, client_id from clients;
SQL
put db/reports/100_report_bills.sql <<'SQL'
create or replace view report_bills as select b.bill_id, c.client_id from bills b join clients c using (client_id);
SQL
put db/mail/100_mail.sql <<'SQL'
create table if not exists mails (mail_id bigint primary key default bvx_session.id());
SQL
run_case "each module names its own, the core's and its needs' objects, transitively" 0 ""
# The load order: each module after its needs, else in the list's order; the loader's the same.
bxdb_order() { DBDIR=$1/db bash -c "$(sed -n '/^db_modules() {/,/^}/p' "$here/bxdb"); db_modules" | while read -r m; do [ -d "$1/db/$m" ] && echo "$m"; done; }
order=$(BROVIX_CHECK_ROOT=$tree "$here/check-db-modules" --order 2>&1)
if [ "$(tr '\n' ' ' <<<"$order")" = "core clients billing reports mail " ] && [ "$(bxdb_order "$tree")" = "$order" ]; then passed=$((passed + 1))
else failed=$((failed + 1)); echo "FAILED: the load order: $order; the loader's: $(bxdb_order "$tree")"; fi
order=$("$here/check-db-modules" --order 2>&1)
if [ -n "$order" ] && [ "$(bxdb_order "$here/..")" = "$order" ]; then passed=$((passed + 1))
else failed=$((failed + 1)); echo "FAILED: the tree's load order: $order; the loader's: $(bxdb_order "$here/..")"; fi
put db/clients/200_client_debt.sql <<'SQL'
create or replace function bvx_client.debt(a bigint) returns numeric language plpgsql as $$
begin
  return (select sum(bvx_bill.total(b.bill_id)) from bills b where b.client_id = a);
end $$;
SQL
run_case "a routine called from a module not needed" 1 "db/clients/200_client_debt.sql:3: names bvx_bill.total of module billing, which clients does not need"
run_case "a table named from a module not needed" 1 "db/clients/200_client_debt.sql:3: names brovix.bills of module billing, which clients does not need"
rm "$tree/db/clients/200_client_debt.sql"
echo 'create or replace view mail_bills as select * from report_bills;' | put db/mail/200_mail_bills.sql
run_case "a view named from a module that needs nothing" 1 "db/mail/200_mail_bills.sql:1: names brovix.report_bills of module reports, which mail does not need"
rm "$tree/db/mail/200_mail_bills.sql"
echo 'create or replace function bvx_bill.mail(a bigint) returns void language sql as $$ select $$;' | put db/reports/200_bill_mail.sql
run_case "a schema's routines in two modules" 1 "db/reports/200_bill_mail.sql:1: bvx_bill.mail is of schema bvx_bill, whose home is billing"
rm "$tree/db/reports/200_bill_mail.sql"
echo 'create schema if not exists bvx_bill;' | put db/reports/200_bill_mail.sql
run_case "a schema created in two modules" 1 "db/reports/200_bill_mail.sql:1: schema bvx_bill is also created in db/billing/100_bills.sql:1"
rm "$tree/db/reports/200_bill_mail.sql"
echo 'create table if not exists bill_lines (bill_id bigint references bills);' | put db/billing/100a_bill_lines.sql
run_case "a file name with a letter after the number" 1 "db/billing/100a_bill_lines.sql: a letter after the number"
rm "$tree/db/billing/100a_bill_lines.sql"
echo 'create table if not exists report_runs (bill_id bigint references bills);' | put db/reports/100_bills.sql
run_case "a file name shared with another module's file" 1 "db/reports/100_bills.sql: the name is shared with db/billing/100_bills.sql"
rm "$tree/db/reports/100_bills.sql"
mkdir -p "$tree/db/stray" && echo 'create table if not exists stray (a int);' | put db/stray/1_x.sql
run_case "a db folder that is no module" 1 "db/stray/: a folder of no module"
rm -r "$tree/db/stray"
mkdir -p "$tree/db/billing/final" && echo 'grant select on report_bills to public;' | put db/billing/final/900_grants.sql
run_case "a final pass names any module's objects" 0 ""
rm -r "$tree/db/billing/final"
mv "$tree/db/mail/100_mail.sql" "$tree/db/mail.sql.away"
run_case "a module folder with no SQL" 1 "db/mail/: module mail has no SQL"
rm -r "$tree/db/mail"
run_case "a module of the list with no SQL and no folder" 0 ""
echo 'create table if not exists flat (a int);' | put db/500_flat.sql
run_case "a file left in the flat folder" 1 "db/500_flat.sql: in no module"
rm "$tree/db/500_flat.sql"
cp "$tree/db/modules.txt" "$parent/list"
printf 'clients: reports\nbilling: clients\nreports: billing\nmail:\n' | put db/modules.txt
run_case "needs that make a cycle" 1 "db/modules.txt:[0-9]+: the needs make a cycle: clients -> reports -> billing -> clients"
printf 'clients:\nbilling: clients ledger\nreports: billing\nmail:\n' | put db/modules.txt
run_case "a need that is no module" 1 "db/modules.txt:2: billing needs ledger, which is no module of the list"
cp "$parent/list" "$tree/db/modules.txt"

# The C++ side keeps the same needs: the SQL in the string literals of a module's code and of the
# core's names only their own, the core's and the needs' objects.
mkdir -p "$tree/modules/mail"
put modules/reports/data/report_bills.cpp <<'CPP'
// A comment may name bvx_bill.total(1) or "from clients" freely.
QVariant Total(Db *ADB, qint64 AId) { return ADB->Select(u"select bvx_bill.total(:1)"_qs, {AId}); }
const char *kRows = R"sql(select b.bill_id
  from bills b join clients c using (client_id))sql";
CPP
put modules/clients/data/clients.cpp <<'CPP'
QString Bills() { return bills(clients()); } // identifiers, not SQL
auto q = QStringLiteral("select client_id from clients where client_id = :1");
CPP
put modules/clients/tests/clients_dbtest.cpp <<'CPP'
auto q = "insert into bills (bill_id, client_id) values (1, 1)";
CPP
run_case "C++ naming its own, the core's and the needs' objects; comments, identifiers and tests aside" 0 ""
put modules/clients/data/client_debt.cpp <<'CPP'
// The debt of a client.
QVariant Debt(Db *ADB, qint64 AId) {
  return ADB->Select(QStringLiteral("select sum(bvx_bill.total(bill_id)) "
                                    "from bills where client_id = :1"), {AId});
}
CPP
run_case "C++ calling a routine of a module not needed" 1 "modules/clients/data/client_debt.cpp:3: names bvx_bill.total of module billing, which clients does not need"
run_case "C++ naming a table of a module not needed, in the next literal" 1 "modules/clients/data/client_debt.cpp:4: names brovix.bills of module billing, which clients does not need"
rm "$tree/modules/clients/data/client_debt.cpp"
printf '%s\n' 'const char *k = R"(select m.mail_id' '  from mails m, report_bills r)";' | put modules/mail/data/mail_bills.cpp
run_case "a raw literal naming a view of a module not needed" 1 "modules/mail/data/mail_bills.cpp:2: names brovix.report_bills of module reports, which mail does not need"
rm "$tree/modules/mail/data/mail_bills.cpp"
echo 'auto q = "select 1\nfrom clients";' | put core/session/session_clients.cpp
run_case "the core's C++ naming a module's table" 1 "core/session/session_clients.cpp:1: names brovix.clients of module clients, which core does not need"
rm -r "$tree/core"
rm -r "$tree/modules"

# Name to file.
out=$(BROVIX_CHECK_ROOT=$tree "$here/check-db-modules" --where bills; BROVIX_CHECK_ROOT=$tree "$here/check-db-modules" --where bvx_bill.total;
      BROVIX_CHECK_ROOT=$tree "$here/check-db-modules" --where bvx_bill)
want='brovix.bills db/billing/100_bills.sql:2
bvx_bill.total db/billing/100_bills.sql:3
bvx_bill.total db/billing/100_bills.sql:3'
if [ "$out" = "$want" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: --where NAME:"; sed 's/^/    /' <<<"$out"; fi
out=$(BROVIX_CHECK_ROOT=$tree "$here/check-db-modules" --where)
if [ "$(wc -l <<<"$out")" = 5 ] && grep -qx 'brovix.report_bills db/reports/100_report_bills.sql:1' <<<"$out"; then passed=$((passed + 1))
else failed=$((failed + 1)); echo "FAILED: --where:"; sed 's/^/    /' <<<"$out"; fi
rc=0; BROVIX_CHECK_ROOT=$tree "$here/check-db-modules" --where no_such_table >/dev/null || rc=$?
if [ "$rc" = 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: --where of no object exits $rc"; fi

# --report lists the faults without failing.
echo 'create table if not exists x (a int);' | put db/billing/100a_x.sql
rc=0; out=$(BROVIX_CHECK_ROOT=$tree "$here/check-db-modules" --report 2>&1) || rc=$?
if [ "$rc" = 0 ] && grep -q 'db/billing/100a_x.sql: a letter after the number' <<<"$out"; then passed=$((passed + 1))
else failed=$((failed + 1)); echo "FAILED: --report (exit $rc):"; sed 's/^/    /' <<<"$out"; fi

# --known: the listed faults pass whatever their lines; a fault not listed fails, and so does a
# listed one no longer found.
known_case() { # name, want exit, want text (a regex), the list's lines...
  local name=$1 want=$2 text=$3 rc=0 out; shift 3
  printf '%s\n' "$@" > "$tree/known.txt"
  out=$(BROVIX_CHECK_ROOT=$tree "$here/check-db-modules" --known "$tree/known.txt" 2>&1) || rc=$?
  if [ "$rc" = "$want" ] && { [ -z "$text" ] || grep -qE "$text" <<<"$out"; }; then passed=$((passed + 1))
  else failed=$((failed + 1)); echo "FAILED: --known, $name (exit $rc):"; sed 's/^/    /' <<<"$out"; fi
}
known_case "the fault listed" 0 "" "# the known ones" "db/billing/100a_x.sql: a letter after the number (name files NNN_name.sql)"
mkdir -p "$tree/modules/mail" && echo 'auto q = "select * from report_bills";' | put modules/mail/data/mail_bills.cpp
known_case "a C++ fault listed, whatever its line" 0 "" "db/billing/100a_x.sql: a letter after the number (name files NNN_name.sql)" \
  "modules/mail/data/mail_bills.cpp: names brovix.report_bills of module reports, which mail does not need"
rm -r "$tree/modules"
echo 'create or replace view mail_bills as select * from report_bills;' | put db/mail/200_mail_bills.sql
known_case "a fault not listed" 1 "db/mail/200_mail_bills.sql:1: names brovix.report_bills" \
  "db/billing/100a_x.sql: a letter after the number (name files NNN_name.sql)"
rm "$tree/db/mail/200_mail_bills.sql" "$tree/db/billing/100a_x.sql"
known_case "a listed fault mended" 1 'is no longer found: take it off the list' \
  "db/billing/100a_x.sql: a letter after the number (name files NNN_name.sql)"
rm "$tree/known.txt"

echo "check-db-modules: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
