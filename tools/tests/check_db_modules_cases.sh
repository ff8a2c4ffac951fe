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

# Modules: a lower one names nothing of a higher one.
new_tree
printf 'core\nclients\nbilling\n' | put db/modules.txt
put db/core/100_session.sql <<'SQL'
create or replace function bvx_session.id() returns bigint language sql as 'select 1';
SQL
put db/clients/100_clients.sql <<'SQL'
create table if not exists clients (client_id bigint primary key default bvx_session.id());
SQL
put db/billing/100_bills.sql <<'SQL'
create table if not exists bills (bill_id bigint primary key, client_id bigint references clients);
create or replace function bvx_bill.total(a bigint) returns numeric language sql as 'select 0';
SQL
put db/billing/demo/100_demo_bills.sql <<'SQL'
insert into bills (bill_id, client_id) select 1, client_id from clients;
SQL
run_case "each module names its own and lower objects" 0 ""
put db/clients/200_client_debt.sql <<'SQL'
create or replace function bvx_client.debt(a bigint) returns numeric language plpgsql as $$
begin
  return (select sum(bvx_bill.total(b.bill_id)) from bills b where b.client_id = a);
end $$;
SQL
run_case "a lower module calls a higher one's routine" 1 "db/clients/200_client_debt.sql:3: names bvx_bill.total of module billing, above clients"
run_case "a lower module reads a higher one's table" 1 "db/clients/200_client_debt.sql:3: names brovix.bills of module billing, above clients"
rm "$tree/db/clients/200_client_debt.sql"
mkdir -p "$tree/db/stray" && echo 'create table if not exists stray (a int);' | put db/stray/1_x.sql
run_case "a file in a folder that the list does not name" 1 "db/stray/1_x.sql: in no module"
rm -r "$tree/db/stray"
echo 'create table if not exists flat (a int);' | put db/500_flat.sql
run_case "a file left in the flat folder" 1 "db/500_flat.sql: in no module"

echo "check-db-modules: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
