#!/usr/bin/env bash
# `bxdb upgrade` over a database of every earlier release listed in RELEASES: the db/ folder and
# tools/bxdb of the release's commit, loaded with the demo data and used (usage, payments, a bill,
# through the release's routines), then upgraded with this tree. The upgraded schema must be a
# fresh load's, every old row must still be there but those a step changes on purpose, and a
# second upgrade must change nothing. The releases run side by side, each in a cluster of its own.
# Any set-up failure fails the test.
set -u
src=$(cd "$(dirname "$0")/../.." && pwd)
bxdb=$src/tools/bxdb
PGBIN=${BROVIX_PGBIN:-/usr/lib/postgresql/15/bin}
top=$(mktemp -d /tmp/bxdb-upgrade.XXXXXX)
chmod 755 "$top"
unset BROVIX_DB_SOURCES
export BROVIX_DB_FAST=1

command -v git >/dev/null || { echo "FAILED (set-up): git is not installed"; exit 1; }
# This tree's db/ as it is now: a file saved while the test runs must not change its version.
mkdir -p "$top/new" && cp -r "$src/db" "$top/new/db" && chmod -R a+rX "$top/new" \
  || { echo "FAILED (set-up): copying db/"; exit 1; }
newdb=$top/new/db
mapfile -t releases < <(awk '/^[0-9]+\.[0-9]+\.[0-9]+ / && $2 != "-" { print $1 " " $2 }' "$src/RELEASES")
[ ${#releases[@]} -ge 2 ] || { echo "FAILED (set-up): RELEASES lists fewer than two earlier releases"; exit 1; }

# One release: VERSION COMMIT FIRST (1: also the checks that need only one release).
upgrade_from() {
local version=$1 OLD_COMMIT=$2 first=$3
parent=$top/$version
mkdir -p "$parent" && chmod 755 "$parent"
export BROVIX_DATA=$parent/data
failed=0
passed=0
out=$parent/out
trap '"$bxdb" stop >/dev/null 2>&1' EXIT

fatal() { echo "FAILED (set-up, $version): $*"; [ -s "$out" ] && sed 's/^/    /' "$out" | tail -40; exit 1; }
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED ($version $OLD_COMMIT): $what"; fi
}
q() { "$bxdb" psql -X -q -v ON_ERROR_STOP=1 -d "$1" -tA -c "$2"; }

git -C "$src" cat-file -e "$OLD_COMMIT^{commit}" 2>"$out" || fatal "commit $OLD_COMMIT is not in $src"
mkdir -p "$parent/old"
git -C "$src" archive "$OLD_COMMIT" db tools/bxdb | tar -x -C "$parent/old" || fatal "git archive of $OLD_COMMIT failed"
chmod -R a+rX "$parent/old"
oldbxdb=$parent/old/tools/bxdb
bx() { BROVIX_DB_SOURCES=$newdb "$bxdb" "$@"; }

bx init >"$out" 2>&1 || fatal "bxdb init"
bx start >"$out" 2>&1 || fatal "bxdb start"
"$oldbxdb" load up >"$out" 2>&1 || fatal "the load of $OLD_COMMIT"

# An operator's work: rated calls, payments and a bill of December (DB, the bxdb to load with).
usage=$parent/dec.cdr
printf 'wire;phone;call_dt;duration;type\n4957003002;74959876543;2026-12-04 10:00:00;61;L\n4957003002;74951112233;2026-12-05 11:30:00;125;L\n' >"$usage"
work() {
  if [ "$2" = bx ] || grep -q '^  load-usage)' "$2"; then
    "$2" load-usage --database "$1" 201 "$usage" >"$out" 2>&1 || fatal "loading usage into $1"
  else
    # A release before bxdb load-usage: its own routines load and rate the file.
    "$bxdb" psql -X -q -v ON_ERROR_STOP=1 -d "$1" -tA -f <(cat <<'SQL'
begin;
select bvx_billing.begin_load() as load_id \gset
\copy bvx_billing.file_lines (raw) from pstdin with (format csv, delimiter E'\x01', quote E'\x02')
select bvx_billing.load_lines(:load_id, 201, 'dec.cdr', 0, 1);
commit;
SQL
) <"$usage" >"$out" 2>&1 || fatal "loading usage into $1 through its routines"
  fi
  q "$1" "call bvx_add_account_payment(43, 1234.56, timestamp '2026-12-02 10:00', 'upgrade check')" >"$out" 2>&1 \
    || fatal "a payment in $1"
  q "$1" "call bvx_add_account_payment(1, 10.01, timestamp '2026-12-03 09:15', 'upgrade check')" >"$out" 2>&1 \
    || fatal "a payment in $1"
  q "$1" "call bvx_make_bill.make_bill(1, 1, 1, 201, '2026-12-01', '2026-12-31', '2027-01-01', null, 'all', 0)" >"$out" 2>&1 \
    || fatal "a bill in $1"
}
work up "$oldbxdb"
check "the old release made the December bill" test "$(q up "select count(*) from bills where service_group_id = 1 and begin_date = '2026-12-01'")" = 1
check "the old release rated the calls" test "$(q up "select count(*) from billing_calls where call_dt between '2026-12-04' and '2026-12-06' and cost > 0")" = 2

# One query per ordinary table of ours, each row as the digest of its columns: run on the old
# database and, with the old column lists, on the upgraded one.
row_queries() {
  q "$1" "select format('select %L || '' '' || md5(row(%s)::text) from %I.%I;', n.nspname || '.' || c.relname,
                 string_agg(quote_ident(a.attname), ', ' order by a.attnum), n.nspname, c.relname)
            from pg_class c
            join pg_namespace n on n.oid = c.relnamespace
            join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
           where c.relkind = 'r' and c.relpersistence = 'p'
             and n.nspname not in ('pg_catalog', 'information_schema') and n.nspname not like 'pg\_%'
           group by n.nspname, c.relname order by 1"
}
rows() { bx psql -X -q -v ON_ERROR_STOP=1 -d "$1" -tA -f "$2" | LC_ALL=C sort; }
# The schema as pg_dump writes it, without comments and settings, the columns of each table in
# name order and the privileges sorted (their order follows the history of the grants). The
# columns' order is checked on its own (column_order), table by table.
schema() {
  "$PGBIN/pg_dump" -h "$BROVIX_DATA/run" --schema-only "$1" | awk '
    /^--/ || /^$/ || /^SET / || /^\\(un)?restrict / || /^SELECT pg_catalog.set_config/ { next }
    /^CREATE (UNLOGGED )?TABLE .*\($/ { print; intable = 1; n = 0; next }
    intable && /^\)/ { cmd = "LC_ALL=C sort"; for (i = 1; i <= n; i++) print cols[i] | cmd; close(cmd); intable = 0; print; next }
    intable { sub(/,$/, ""); cols[++n] = $0; next }
    /^(GRANT|REVOKE) / { acl[++m] = $0; next }
    { print }
    END { cmd = "LC_ALL=C sort"; for (i = 1; i <= m; i++) print acl[i] | cmd; close(cmd) }'
}

# Each table's columns in their order (partitions too), one line each: table, then the columns.
column_order() {
  q "$1" "select c.oid::regclass::text || ' ' || string_agg(quote_ident(a.attname), ' ' order by a.attnum)
            from pg_class c join pg_namespace n on n.oid = c.relnamespace
            join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
           where c.relkind in ('r', 'p') and c.relpersistence = 'p'
             and n.nspname not in ('pg_catalog', 'information_schema') and n.nspname not like 'pg\_%'
           group by c.oid" | LC_ALL=C sort
}
# The tables whose columns stand elsewhere than in FRESH, from UPGRADED (both column_order), each
# with how many of its places hold another column: "table k of n".
out_of_order() {
  awk 'NR == FNR { ref[$1] = $0; next }
       ($1 in ref) && ref[$1] != $0 {
         split(ref[$1], f, " "); k = 0
         for (i = 2; i <= NF; i++) if ($i != f[i]) k++
         print $1 " " k " of " NF - 1 }' "$1" "$2"
}

row_queries up >"$parent/old.q" || fatal "listing the old tables"
rows up "$parent/old.q" >"$parent/old.rows" || fatal "reading the old rows"
check "the old database has rows" test "$(wc -l <"$parent/old.rows")" -gt 1000

# The tables whose rows the upgrade changes on purpose, each with its reason; every other row of
# the old database must come through byte for byte (the operator's own rows above all: the
# company's requisites, the tariff rows and their stamps).
changed_on_purpose() {
  case "$1" in
    # db/upgrade/0001: the programs' old executable names folded into their login names.
    brovix.applications|brovix.app_sec|brovix.app_sec_objects|brovix.personal_group_apps|\
    brovix.user_app_belong_to|brovix.report_groups|brovix.reports|brovix.rep_app_sec|brovix.user_sessions) return 0 ;;
    # db/upgrade/0002: a house's lone structure moved from the letter's part to the building's.
    brovix.fias_search_rows|brovix.addresses) return 0 ;;
    # The job catalogue is the suite's: its rows are the new version's (the file jobs' category).
    brovix.jt_codes) return 0 ;;
    # So are the work tables' definitions: a routine's session table takes the new version's columns.
    brovix.bvx_temp_table_defs) return 0 ;;
    # db/upgrade/0060: a template's body is kept as the bytes of its text (checked below).
    brovix.doc_templates) return 0 ;;
    # The suite's own map of table rights: a table whose writes went to its routines (the zone
    # schemes) leaves it, with the privileges the map had granted.
    brovix.rights_tables|brovix.rights_granted) return 0 ;;
    # db/upgrade/0240: the agent's fixed steps lose the address written into them (checked below).
    pgagent.pga_jobstep) return 0 ;;
    # A job's row records who started it (db/upgrade/after/0150) and a run whose session is gone
    # reads failed, to be run again (bvx_jobs.settle_lost_runs).
    brovix.jt_status) return 0 ;;
    # A PIN kept in the clear by an earlier release becomes its digest (db/prepaid/0060_pin_cards.sql;
    # the other parameters are checked below).
    brovix.client_wire_params) return 0 ;;
    # db/upgrade/after/0670: a file's span takes in the records it has waiting for the rating.
    brovix.file_sources) return 0 ;;
  esac
  return 1
}
# What the merge must keep, by the kept program name: who may start which program, which group
# may, which report belongs to which program.
app_of() { echo "case ${1:-a.name} when 'bxClients' then 'Brovix3.Clients' when 'bxPos' then 'Brovix3.POS'
  when 'bxBilling' then 'Brovix3.Billing' when 'bxTrafora' then 'Brovix3.Trafora' when 'bxBill' then 'Brovix3.Bill'
  when 'bxContact' then 'Brovix3.Contact' when 'bxWinService' then 'Brovix3.WinService'
  when 'bxAdmin' then 'Brovix3.Admin' else ${1:-a.name} end"; }
grants() {
  q "$1" "select distinct 'person ' || b.personal_id || ' ' || $(app_of) from user_app_belong_to b
            join applications a on a.application_id = b.application_id
          union select distinct 'group ' || g.personal_group_id || ' ' || $(app_of) from personal_group_apps g
            join applications a on a.application_id = g.application_id
          union select 'report ' || r.report_id || ' ' || $(app_of) from reports r
            join applications a on a.application_id = r.application_id
          union select distinct 'right ' || coalesce(s.personal_group_id::text, '*') || ' ' || o.obj_code || ' ' || s.verb
                         || ' ' || coalesce($(app_of), '*') || ' ' || $(app_of oa.name)
            from app_sec s join app_sec_objects o on o.obj_id = s.obj_id
            left join applications a on a.application_id = s.application_id
            join applications oa on oa.application_id = o.application_id
           where s.permission = 1
          order by 1" | LC_ALL=C sort
}
grants up >"$parent/old.grants" || fatal "reading the old grants"
old_struct=$(q up "select count(*) from fias_search_rows where ht3 = 4 and hn2 is null")
old_fias=$(q up "select count(*) || ' ' || md5(string_agg(concat_ws('|', fias_search_row_id, aoguid, houseguid, hn1, coalesce(hn2, hn3)), ',' order by fias_search_row_id)) from fias_search_rows")
wire_params="select count(*) || ' ' || md5(string_agg(concat_ws('|', client_wire_param_id, wire_id, param_code, begin_date, end_date, value), ',' order by client_wire_param_id)) from client_wire_params where param_code <> 'RAD_USER_PASSWORD_WR'"
old_params=$(q up "$wire_params")
jt_rows="select jt_code, name, table_name, remark, period, is_enable, run_wo_task, query_cnt_sql, routine_name from jt_codes order by 1"
q up "$jt_rows" >"$parent/old.jt" || fatal "reading the old job catalogue"
# The routine a job runs moved to the schema's own registry.
jt_rows="select c.jt_code, c.name, c.table_name, c.remark, c.period, c.is_enable, c.run_wo_task, c.query_cnt_sql,
                r.routine_name from jt_codes c left join bvx_jobs.job_routines r on r.jt_code = c.jt_code order by 1"
old_bodies=$(q up "select count(*) || ' ' || md5(string_agg(concat_ws('|', doc_template_id, name, encode(convert_to(body, 'UTF8'), 'hex')), ',' order by doc_template_id)) from doc_templates")
check "the old database has old program names to merge and structures to move" \
  test "$(q up "select count(*) from applications where name like 'bx%'")" -gt 0 -a "$old_struct" -gt 0

# A stored template that calls formatters by the names an earlier release gave them (the step
# db/upgrade/after/0320 renames them; a lookalike and a name that stays are left alone).
probe_report=$(q up "select min(report_id) from reports")
q up "update reports set rawdata = convert_to('<sql>select bvx_fmt.contract_name(k.contract_id), BVX_FMT.Bill_Name(b.bill_id),
 bvx_fmt.address(c.legal_address_str), bvx_params.l_get_nds(b.bill_date), my_bvx_fmt.bill_name_x(b.bill_id)</sql>', 'UTF8')
 where report_id = $probe_report" >"$out" 2>&1 || fatal "writing the probe template"
probe_renamed='<sql>select bvx_client_fmt.contract_name(k.contract_id), bvx_bill_fmt.bill_name(b.bill_id),
 bvx_fmt.address(c.legal_address_str), bvx_export_rates.home_nds(b.bill_date), my_bvx_fmt.bill_name_x(b.bill_id)</sql>|true'

bx load up >"$out" 2>&1
check "a load of a loaded database names the upgrade" grep -q "already loaded (bxdb upgrade up" "$out"

bx upgrade up >"$out" 2>&1
rc=$?
check "the upgrade succeeds" test $rc -eq 0
check "a stored template calls the formatters by their new names, its size and hash made anew" \
  test "$(q up "select convert_from(rawdata, 'UTF8') || '|' || (rawhash = encode(sha256(rawdata), 'hex')
                 and rawsize = length(rawdata)) from reports where report_id = $probe_report")" = "$probe_renamed"
[ $rc -eq 0 ] || sed 's/^/    /' "$out"
backup=$(sed -n 's/^bxdb: backup of up before the upgrade: //p' "$out")
check "the upgrade names its backup in the data folder" test -n "$backup" -a "${backup#"$BROVIX_DATA"/backups/up-}" != "$backup"
check "the backup is a dump pg_restore reads" sh -c "'$PGBIN/pg_restore' --list '$backup' | grep -q 'TABLE DATA brovix bills'"

# A table changed on purpose may have lost a column (the job catalogue's routine): not read again.
while read -r line; do
  t=${line#select \'}; t=${t%%\'*}
  changed_on_purpose "$t" || printf '%s\n' "$line"
done <"$parent/old.q" >"$parent/kept.q"
rows up "$parent/kept.q" >"$parent/upgraded.rows" 2>"$out" || { cat "$out"; : >"$parent/upgraded.rows"; }
LC_ALL=C comm -23 "$parent/old.rows" "$parent/upgraded.rows" | while read -r t rest; do
  changed_on_purpose "$t" || echo "$t $rest"
done >"$parent/lost.rows"
check "every row of the old database is still there" test ! -s "$parent/lost.rows"
[ -s "$parent/lost.rows" ] && sed 's/^/    lost: /' "$parent/lost.rows" | head -20
[ -s "$parent/lost.rows" ] && { echo "    rows lost or changed, by table:"; cut -d' ' -f1 "$parent/lost.rows" | uniq -c | head -20; }
check "every fixed step of the agent runs over its own connection in its own database" \
  test "$(q up "select count(*) from pgagent.pga_jobstep where jstcode like 'call bvx_jobs.run_job(%' and (jstconnstr <> '' or jstdbname <> current_database())")" = 0
check "no program is left under its old name" test "$(q up "select count(*) from applications where name like 'bx%'")" = 0
grants up >"$parent/upgraded.grants"
check "every grant, group's program and report under an old program name is kept under its login name" \
  sh -c "LC_ALL=C comm -23 '$parent/old.grants' '$parent/upgraded.grants' | sed 's/^/    lost: /' | grep . && exit 1 || exit 0"
check "no search row keeps a lone structure in the letter's part" \
  test "$(q up "select count(*) from fias_search_rows where ht3 = 4 and hn2 is null")" = 0
check "the moved structures are in the building's part, every search row kept" \
  test "$(q up "select count(*) || ' ' || md5(string_agg(concat_ws('|', fias_search_row_id, aoguid, houseguid, hn1, coalesce(hn2, hn3)), ',' order by fias_search_row_id)) from fias_search_rows")" = "$old_fias"
check "every wire parameter but the PINs is kept as it was" test "$(q up "$wire_params")" = "$old_params"
clear_pins="select count(*) from client_wire_params where param_code = 'RAD_USER_PASSWORD_WR' and value !~ '^pin\\\$[0-9a-f]{64}\$'"
check "no PIN is left in the clear" test "$(q up "$clear_pins")" = 0
q up "$jt_rows" >"$parent/upgraded.jt"
# A new version may bring jobs of its own; every old one stays as it was.
# A new version may bring jobs of its own; every old one stays (by its code), and the rows of the
# suite's jobs are the new version's (their task tables, remarks, categories): checked against a
# fresh load below.
cut -d'|' -f1 "$parent/old.jt" | LC_ALL=C sort >"$parent/old.jt.codes"
cut -d'|' -f1 "$parent/upgraded.jt" | LC_ALL=C sort >"$parent/upgraded.jt.codes"
check "the job catalogue keeps every job" test -z "$(LC_ALL=C comm -23 "$parent/old.jt.codes" "$parent/upgraded.jt.codes")"
check "every template body is kept as the bytes of its text" \
  test "$(q up "select count(*) || ' ' || md5(string_agg(concat_ws('|', doc_template_id, name, encode(body, 'hex')), ',' order by doc_template_id)) from doc_templates")" = "$old_bodies"

bx load fresh >"$out" 2>&1 || fatal "a fresh load of this tree"
# The same work, so that what it makes besides rows (the month's partition of the calls) is there too.
work fresh bx
# The upgrade gives the owner the tables that the superuser's usage load made; so here.
q fresh "do \$\$ declare r record; begin
           for r in select c.oid::regclass t from pg_class c join pg_namespace n on n.oid = c.relnamespace
                     where c.relkind in ('r', 'p') and n.nspowner = 'brovix_owner'::regrole
                       and c.relowner <> 'brovix_owner'::regrole
                       and not exists (select 1 from pg_depend d where d.classid = 'pg_class'::regclass
                                          and d.objid = c.oid and d.deptype = 'e')
           loop execute format('alter table %s owner to brovix_owner', r.t); end loop; end \$\$" >"$out" 2>&1 \
  || fatal "handing the fresh tables to the owner"
q fresh "$jt_rows" >"$parent/fresh.jt"
LC_ALL=C comm -13 <(LC_ALL=C sort "$parent/upgraded.jt") <(LC_ALL=C sort "$parent/fresh.jt") >"$parent/unlike.jt"
check "every job of the suite is the new version's" test ! -s "$parent/unlike.jt"
[ -s "$parent/unlike.jt" ] && sed 's/^/    not as a fresh load has it: /' "$parent/unlike.jt" | head -10
schema fresh >"$parent/fresh.schema"
schema up >"$parent/upgraded.schema"
check "the upgraded schema is a fresh load's" diff -u "$parent/fresh.schema" "$parent/upgraded.schema"
column_order fresh >"$parent/fresh.columns"
column_order up >"$parent/upgraded.columns"
out_of_order "$parent/fresh.columns" "$parent/upgraded.columns" >"$parent/out_of_order"
check "every table of the upgraded database has its columns in a fresh load's order" test ! -s "$parent/out_of_order"
[ -s "$parent/out_of_order" ] && { echo "    columns out of place, of the table's columns:"; sed 's/^/      /' "$parent/out_of_order"
  echo "    in $(wc -l <"$parent/out_of_order") tables, $(awk '{ k += $2 } END { print k }' "$parent/out_of_order") columns"; }
check "the upgrade records the code's version" test "$(q up "select version from brovix.schema_version")" = "$(q fresh "select version from brovix.schema_version")"
steps=$( (ls "$newdb/upgrade"; ls "$newdb/upgrade/after") 2>/dev/null | grep '\.sql$' | LC_ALL=C sort | tr '\n' ' ')
check "a fresh load records every step as made by its files" \
  test "$(q fresh "select coalesce(string_agg(step || ':' || at_load || ' ', '' order by step), '') from brovix.schema_steps")" = "$(for s in $steps; do printf '%s:1 ' "$s"; done)"
check "the upgrade records every step as applied" \
  test "$(q up "select coalesce(string_agg(step || ':' || at_load || ' ', '' order by step), '') from brovix.schema_steps")" = "$(for s in $steps; do printf '%s:0 ' "$s"; done)"

# A second upgrade changes nothing, and goes past a session in the middle of its work (the
# payments, accounts and clients written, every table read, its transaction open) within a
# short lock timeout: it takes no lock that session holds.
row_queries up >"$parent/new.q" || fatal "listing the upgraded tables"
rows up "$parent/new.q" >"$parent/before.rows"
mkfifo "$parent/busy.in" || fatal "a fifo"
(cat "$parent/busy.in" | PGAPPNAME=busy "$PGBIN/psql" -X -q -h "$BROVIX_DATA/run" -d up -v ON_ERROR_STOP=1 \
   >"$parent/busy.out" 2>&1) &
busy=$!
exec 9>"$parent/busy.in"
printf '%s\n' "begin;" "lock table brovix.payment_docs, brovix.accounts, brovix.clients in row exclusive mode;" \
  "do \$\$ declare t regclass; begin
     for t in select c.oid from pg_class c join pg_namespace n on n.oid = c.relnamespace
               where n.nspname = 'brovix' and c.relkind in ('r', 'p') loop
       execute format('select 1 from %s limit 1', t); end loop; end \$\$;" "select 'busy';" >&9
for i in $(seq 300); do grep -q busy "$parent/busy.out" && break; sleep 0.1; done
grep -q busy "$parent/busy.out" || fatal "the busy session: $(cat "$parent/busy.out")"
BROVIX_LOCK_TIMEOUT=2s bx upgrade up >"$out" 2>&1 9>&-
rc=$?
check "a second upgrade succeeds beside a session's open work" test $rc -eq 0
[ $rc -eq 0 ] || sed 's/^/    /' "$out" | tail -10
printf 'rollback;\n\\q\n' >&9; exec 9>&-; wait $busy
rows up "$parent/new.q" >"$parent/after.rows"
LC_ALL=C comm -3 "$parent/before.rows" "$parent/after.rows" >"$parent/changed.rows"
check "a second upgrade changes no row" test ! -s "$parent/changed.rows"
[ -s "$parent/changed.rows" ] && { echo "    rows changed, by table:"; sed 's/^\t//' "$parent/changed.rows" | cut -d' ' -f1 | uniq -c | head -20; }
schema up >"$parent/again.schema"
check "a second upgrade changes no schema" diff -q "$parent/upgraded.schema" "$parent/again.schema"

[ "$first" = 1 ] || { echo "bxdb upgrade from $version ($OLD_COMMIT): $passed passed, $failed failed"; [ $failed -eq 0 ]; exit; }
# Each step runs once: a tree with one more step, which counts its runs, upgraded twice (its db/
# in a folder named db, as the demo files name it).
mkdir -p "$parent/tree2" && cp -r "$newdb" "$parent/tree2/db" && mkdir -p "$parent/tree2/db/upgrade" \
  && chmod -R a+rX "$parent/tree2" \
  || fatal "copying db/"
printf '%s\n' "create table if not exists brovix.upgrade_step_runs (n bigint);" \
  "insert into brovix.upgrade_step_runs values (1);" >"$parent/tree2/db/upgrade/9999_count_runs.sql"
# The same tree puts a table's columns in another order than the database has them: the label
# and the note, with what hangs on them (a key another table refers to, a foreign key to the
# table itself, a check over two columns, an expression index with a predicate, statistics, a
# trigger of one column left off, a policy, a view, a comment, a column right), come after the
# amount; and the calls' number, partitioned by day (its serial, the key over the partitions, a
# trigger that journals it, left off on one partition, a view over it and a granted view over that
# one), comes last. ITEMS and CALLS are the columns as the file writes them.
order_probe() {
  cat <<SQL
reset role;
create schema if not exists bvx_order_probe authorization brovix_owner;
set role brovix_owner;
create table if not exists bvx_order_probe.items (
  item_id bigint primary key,
  $1
);
comment on column bvx_order_probe.items.label is 'shown on the bill';
create table if not exists bvx_order_probe.parts (
  part_id bigint primary key,
  item_label text not null references bvx_order_probe.items (label)
);
create index if not exists items_label_ix on bvx_order_probe.items (lower(label)) where note <> '';
create statistics if not exists bvx_order_probe.items_label_note (dependencies) on label, note from bvx_order_probe.items;
create or replace function bvx_order_probe.stamp() returns trigger language plpgsql as \$\$
begin new.note := new.note || '!'; return new; end \$\$;
drop trigger if exists items_note_stamp on bvx_order_probe.items;
create trigger items_note_stamp before update of note on bvx_order_probe.items
  for each row execute function bvx_order_probe.stamp();
alter table bvx_order_probe.items disable trigger items_note_stamp;
alter table bvx_order_probe.items enable row level security;
drop policy if exists items_shown on bvx_order_probe.items;
create policy items_shown on bvx_order_probe.items using (label <> 'hidden');
create or replace view bvx_order_probe.labels as select item_id, label, note from bvx_order_probe.items;
grant select (label) on bvx_order_probe.items to brovix_staff;
create table if not exists bvx_order_probe.calls (
  call_dt date not null,
  $2,
  primary key (call_no, call_dt)
) partition by range (call_dt);
create table if not exists bvx_order_probe.calls_2026 partition of bvx_order_probe.calls for values from ('2026-01-01') to ('2027-01-01');
create table if not exists bvx_order_probe.calls_rest partition of bvx_order_probe.calls default;
create index if not exists calls_item_ix on bvx_order_probe.calls (item_id, call_no);
create index if not exists calls_2026_cost_ix on bvx_order_probe.calls_2026 (cost) where cost > 0;
create table if not exists bvx_order_probe.journal (call_no bigint, cost numeric(12,2));
create or replace function bvx_order_probe.journal() returns trigger language plpgsql as \$\$
begin insert into bvx_order_probe.journal values (new.call_no, new.cost); return null; end \$\$;
drop trigger if exists calls_journal on bvx_order_probe.calls;
create trigger calls_journal after insert or update of call_no, cost on bvx_order_probe.calls
  for each row execute function bvx_order_probe.journal();
alter table bvx_order_probe.calls_rest disable trigger calls_journal;
create or replace view bvx_order_probe.call_costs as select call_no, call_dt, cost from bvx_order_probe.calls;
create or replace view bvx_order_probe.call_totals as select call_dt, sum(cost) as cost, count(call_no) as calls
  from bvx_order_probe.call_costs group by call_dt;
comment on view bvx_order_probe.call_totals is 'by day';
grant select on bvx_order_probe.call_totals to brovix_staff;
SQL
}
probe_cols=(
  "label text collate \"C\" not null unique"
  "amount numeric(12,2) not null default 0 check (amount >= 0)"
  "parent_id bigint references bvx_order_probe.items"
  "note text not null default '', check (note <> label)")
call_cols=("call_no bigserial" "item_id bigint references bvx_order_probe.items" "cost numeric(12,2) not null default 0 check (cost >= 0)")
order_probe "${probe_cols[0]},
  ${probe_cols[1]},
  ${probe_cols[2]},
  ${probe_cols[3]}" "${call_cols[0]}, ${call_cols[1]}, ${call_cols[2]}" >"$parent/probe.old.sql"
order_probe "${probe_cols[1]},
  ${probe_cols[0]},
  ${probe_cols[2]},
  ${probe_cols[3]}" "${call_cols[1]}, ${call_cols[2]}, ${call_cols[0]}" >"$parent/tree2/db/core/9999_order_probe.sql"
chmod a+r "$parent/probe.old.sql" "$parent/tree2/db/core/9999_order_probe.sql"
bx psql -X -q -v ON_ERROR_STOP=1 -d up -f "$parent/probe.old.sql" >"$out" 2>&1 || fatal "the order probe's old table"
q up "insert into bvx_order_probe.items values (1, 'modem', 1500.10, null, 'rent'), (2, 'cable', 0.01, 1, ''),
        (3, 'hidden', 99999999.99, 2, 'x'); insert into bvx_order_probe.parts values (10, 'modem'), (11, 'cable');
      insert into bvx_order_probe.calls (call_dt, item_id, cost) values ('2026-12-04', 1, 12.50), ('2026-12-05', 2, 0),
        ('2027-01-02', 1, 3.01)" >"$out" 2>&1 \
  || fatal "the order probe's rows"
probe_rows="select item_id, label, amount, parent_id, note from bvx_order_probe.items order by 1;
  select * from bvx_order_probe.labels order by 1; select * from bvx_order_probe.parts order by 1;
  select tableoid::regclass, call_no, call_dt, item_id, cost from bvx_order_probe.calls order by 2;
  select * from bvx_order_probe.call_totals order by 1; select * from bvx_order_probe.journal order by 1;
  select last_value, is_called from bvx_order_probe.calls_call_no_seq"
q up "$probe_rows" >"$parent/probe.rows.before" || fatal "reading the order probe"
# The probe's tables, partitions, views and sequences in database DB as the upgrade's digest writes
# them (all but the columns' order), with their rights, column rights and statistics' owners.
. "$src/tools/bxdb-upgrade"
probe_definition() {
  bx psql -X -q -v ON_ERROR_STOP=1 -d "$1" -tA -f <(upgrade_fingerprint_sql; cat <<'SQL'
select c.relname || ' ' || pg_temp.bvx_fingerprint(c.oid) || ' ' || coalesce(c.relacl::text, '') || ' ' || coalesce((select string_agg(a.attname || '=' || a.attacl::text, ' ' order by a.attname)
         from pg_attribute a where a.attrelid = c.oid and a.attacl is not null and not a.attisdropped), '')
       || ' ' || coalesce((select string_agg(x.stxname || '=' || x.stxowner::regrole::text, ' ' order by x.stxname)
                             from pg_statistic_ext x where x.stxrelid = c.oid), '')
  from pg_class c where c.relnamespace = 'bvx_order_probe'::regnamespace and c.relkind in ('r', 'p', 'v', 'S') order by 1;
SQL
)
}
probe_order() {
  q up "select string_agg(c.relname || ':' || (select string_agg(attname, ' ' order by attnum) from pg_attribute
                                               where attrelid = c.oid and attnum > 0 and not attisdropped), ' | ' order by c.relname)
          from pg_class c where c.relnamespace = 'bvx_order_probe'::regnamespace and c.relname in ('items', 'calls', 'calls_2026', 'calls_rest')"
}
old_order=$(probe_order)
# A session that reads the calls holds off the rewrite's lock: the upgrade waits no longer than
# the lock timeout, names the session and changes nothing.
mkfifo "$parent/reader.in" || fatal "a fifo"
(cat "$parent/reader.in" | PGAPPNAME=calls-reader "$PGBIN/psql" -X -q -h "$BROVIX_DATA/run" -d up -v ON_ERROR_STOP=1 \
   >"$parent/reader.out" 2>&1) &
reader=$!
exec 8>"$parent/reader.in"
printf '%s\n' "begin;" "select count(*) from bvx_order_probe.call_totals;" "select 'reading';" >&8
for i in $(seq 300); do grep -q reading "$parent/reader.out" && break; sleep 0.1; done
grep -q reading "$parent/reader.out" || fatal "the reading session: $(cat "$parent/reader.out")"
BROVIX_LOCK_TIMEOUT=2s BROVIX_DB_SOURCES=$parent/tree2/db "$bxdb" upgrade up >"$out" 2>&1 8>&-
rc=$?
printf 'rollback;\n\\q\n' >&8; exec 8>&-; wait $reader
check "an upgrade whose reordering waits for a reading session fails" test $rc -ne 0
check "it names the reading session" grep -Eq "calls-reader, connected since [0-9-]+ [0-9:]+" "$out"
[ $rc -ne 0 ] && grep -q calls-reader "$out" || sed 's/^/    /' "$out" | tail -10
check "the stopped upgrade left every column where it was" test "$(probe_order)" = "$old_order"
BROVIX_DB_SOURCES=$parent/tree2/db "$bxdb" upgrade up >"$out" 2>&1
rc=$?
check "an upgrade with a new step succeeds" test $rc -eq 0
[ $rc -eq 0 ] || sed 's/^/    /' "$out" | tail -20
check "the upgrade puts the tables' and partitions' columns in the code's order" \
  test "$(probe_order)" = "calls:call_dt item_id cost call_no | calls_2026:call_dt item_id cost call_no | calls_rest:call_dt item_id cost call_no | items:item_id amount label parent_id note"
q up "$probe_rows" >"$parent/probe.rows.after"
check "the reordered table keeps every row as it was" diff "$parent/probe.rows.before" "$parent/probe.rows.after"
BROVIX_DB_SOURCES=$parent/tree2/db "$bxdb" load fresh2 >"$out" 2>&1 || fatal "a fresh load of the tree with the probe"
probe_definition fresh2 >"$parent/probe.fresh"
probe_definition up >"$parent/probe.after"
check "what hangs on the reordered columns is as a fresh load makes it" diff "$parent/probe.fresh" "$parent/probe.after"
# Its keys, checks and not nulls hold over the moved columns: each row refused by its constraint.
refused() { ! q up "$1" >"$out" 2>&1 && grep -q "$2" "$out"; }
while IFS='|' read -r stmt why; do
  check "the reordered table refuses a row by $why" refused "$stmt" "$why"
done <<'CASES'
insert into bvx_order_probe.parts values (12, 'router')|parts_item_label_fkey
insert into bvx_order_probe.items (item_id, label) values (4, 'modem')|items_label_key
insert into bvx_order_probe.items (item_id, label, parent_id) values (4, 'router', 99)|items_parent_id_fkey
insert into bvx_order_probe.items (item_id, label, note) values (4, 'same', 'same')|items_check
insert into bvx_order_probe.items (item_id, label, note) values (4, 'router', null)|column "note"
CASES
BROVIX_DB_SOURCES=$parent/tree2/db "$bxdb" upgrade up >"$out" 2>&1
rc=$?
check "an upgrade after it succeeds" test $rc -eq 0
[ $rc -eq 0 ] || sed 's/^/    /' "$out" | tail -20
check "a new step runs once over two upgrades" test "$(q up "select count(*) from brovix.upgrade_step_runs")" = 1
probe_definition up >"$parent/probe.again"
q up "$probe_rows" >"$parent/probe.rows.again"
check "a second upgrade leaves the reordered table as it was" \
  sh -c "diff '$parent/probe.after' '$parent/probe.again' && diff '$parent/probe.rows.after' '$parent/probe.rows.again'"
# New calls take the serial's next numbers, and each partition's trigger is as it was: the 2026
# one journals, the other one is off.
q up "insert into bvx_order_probe.calls (call_dt, item_id, cost) values ('2026-12-20', 2, 1.00), ('2027-02-01', 2, 2.00)" >"$out" 2>&1
check "new calls go on from the serial's last number, journalled where the trigger is on" \
  test "$(q up "select string_agg(c.call_no || ':' || c.tableoid::regclass::text || ':' || (j.call_no is not null), ' ' order by c.call_no)
                 from bvx_order_probe.calls c left join bvx_order_probe.journal j on j.call_no = c.call_no where c.call_no > 3")" \
    = "4:bvx_order_probe.calls_2026:true 5:bvx_order_probe.calls_rest:false"

echo "bxdb upgrade from $version ($OLD_COMMIT): $passed passed, $failed failed"
[ $failed -eq 0 ]
}

pids=()
first=1
for r in "${releases[@]}"; do
  (upgrade_from ${r% *} ${r#* } $first >"$top/${r% *}.log" 2>&1) &
  pids+=($!)
  first=0
done
rc=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || rc=1
  cat "$top/${releases[$i]% *}.log"
done
# A failed run keeps its folders for a look.
[ $rc -eq 0 ] && rm -rf "$top" || echo "    the runs' folders are kept in $top"
exit $rc
