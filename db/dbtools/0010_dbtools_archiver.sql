-- The cascade archive: a record with every row that depends on it through foreign keys is
-- removed in one transaction, and each row it deletes or cuts loose is kept in the archive log
-- (arc_operations, arc_actions; arc_fields shows the logged values column by column). A restore
-- puts the rows of an operation back and deletes from the log only what it restored.
--
-- The dependants are found in the catalogue (pg_constraint), every column of a foreign key
-- compared, so composite keys are followed whole. A row is visited once however many paths lead
-- to it, which ends every loop of keys, self-references included. Values are logged as the rows'
-- own json images: ids, money and dates come back exactly as they were.

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Архивирование и восстановление', 'archive', 'BCD', 'Клиенты'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'archive');

create sequence if not exists arc_operations_seq;
create table if not exists arc_operations (
  arc_operation_id bigint primary key default nextval('arc_operations_seq'),
  user_name        varchar(128) not null default upper(session_user),
  operation_dt     timestamp(0) not null default localtimestamp(0),
  operation_type   varchar(64) not null,
  remark           varchar(4000)
);
create index if not exists arc_operations_type_ix on arc_operations (operation_type, operation_dt);

-- The table of the client list's archive offers becomes the log of actions: a row per archived
-- row. A CLIENTS row still tells the list that there is something to restore.
create sequence if not exists arc_actions_seq;
alter table arc_actions alter column arc_action_id set default nextval('arc_actions_seq');
alter table arc_actions alter column name drop not null;
alter table arc_actions
  add column if not exists arc_operation_id bigint references arc_operations on delete cascade,
  add column if not exists action_type char(1) check (action_type in ('D', 'U')),
  add column if not exists row_key jsonb,
  add column if not exists row_data jsonb,
  add column if not exists after_data jsonb;
create index if not exists arc_actions_operation_ix on arc_actions (arc_operation_id, arc_action_id);

-- The logged values column by column, as text (numbers with a point, dates in ISO form).
create or replace view arc_fields as
select a.arc_action_id * 10000 + f.ordinality as arc_field_id, a.arc_action_id, f.key::varchar(128) as field_name,
       f.value as val
  from arc_actions a
  cross join lateral jsonb_each_text(a.row_data) with ordinality as f(key, value, ordinality)
 where a.row_data is not null;

-- Only the archive writes its log.
revoke insert, update, delete, truncate on arc_operations, arc_actions from brovix_staff;
grant select on arc_operations, arc_actions, arc_fields to brovix_staff;

create schema if not exists archiver authorization brovix_owner;
grant usage on schema archiver to brovix_staff;

-- The columns of a table's primary key, in key order; empty when it has none.
create or replace function archiver.pk_columns(a_rel oid)
returns text[]
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(array_agg(a.attname::text order by k.ord), '{}')
    from pg_index i
    cross join lateral unnest(i.indkey) with ordinality as k(attnum, ord)
    join pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum
   where i.indrelid = a_rel and i.indisprimary
$$;

-- The expression of a row's key over alias a_alias: the primary-key columns as a json object,
-- or the whole row when the table has no key.
create or replace function archiver.key_expr(a_rel oid, a_alias text)
returns text
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_cols text[] := archiver.pk_columns(a_rel);
begin
  if cardinality(v_cols) = 0 then
    return format('to_jsonb(%I)', a_alias);
  end if;
  return 'jsonb_build_object(' || (select string_agg(format('%L, %I.%I', c, a_alias, c), ', ')
                                     from unnest(v_cols) c) || ')';
end
$$;

-- "(alias.c1, alias.c2) = ((json->>'c1')::type1, ...)": the row a_alias has the key values of
-- the json a_json (columns a_cols of a_rel, values under the names a_names).
create or replace function archiver.match_expr(a_rel oid, a_alias text, a_cols text[], a_json text, a_names text[])
returns text
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select '(' || string_agg(format('%I.%I', a_alias, c.col), ', ' order by c.n) || ') = ('
         || string_agg(format('(%s->>%L)::%s', a_json, a_names[c.n],
                              (select format_type(t.atttypid, t.atttypmod) from pg_attribute t
                                where t.attrelid = a_rel and t.attname = c.col)), ', ' order by c.n) || ')'
    from unnest(a_cols) with ordinality as c(col, n)
$$;

-- The row a_alias of a_rel whose key (key_expr) is the json a_json: by the primary key's columns,
-- which its index serves whatever the plan; the whole row when the table has no key.
create or replace function archiver.key_match(a_rel oid, a_alias text, a_json text)
returns text
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(archiver.match_expr(a_rel, a_alias, archiver.pk_columns(a_rel), a_json, archiver.pk_columns(a_rel)),
                  format('to_jsonb(%I) = %s', a_alias, a_json))
$$;

create or replace function archiver.att_names(a_rel oid, a_nums int2[])
returns text[]
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select array_agg(a.attname::text order by k.ord)
    from unnest(a_nums) with ordinality as k(attnum, ord)
    join pg_attribute a on a.attrelid = a_rel and a.attnum = k.attnum
$$;

-- The upper-case name by which the log and the screens know a table.
create or replace function archiver.table_code(a_rel oid)
returns varchar
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select upper(relname) from pg_class where oid = a_rel
$$;

create or replace function archiver.table_name_of(a_rel oid)
returns name
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select relname from pg_class where oid = a_rel
$$;

-- Whether a table holds money or what is worked out from it: the tables only their routines
-- write (charges, the journal, payments, bills, rated records; a partition as its whole table),
-- the journal's month totals, the cash desk's receipts and the netting balance.
create or replace function archiver.money_table(a_rel oid)
returns boolean
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select exists (select 1 from guarded_tables g
                  where g.table_name = archiver.table_name_of(coalesce(pg_partition_root(a_rel::regclass), a_rel))
                    and g.obj_code is null)
      or archiver.table_name_of(a_rel) in ('joper_months', 'joper_months_pending', 'account_balance_pending',
                                           'fiscal_docs', 'netting_start_balances', 'netting_bills_b',
                                           'netting_payments', 'billing_calls_arc', 'billing_calls_arc_default')
$$;

-- A table of the schema by the name a screen knows it under (any case); null when there is none.
create or replace function archiver.table_oid(a_table varchar)
returns oid
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select c.oid from pg_class c
   where c.relnamespace = 'brovix'::regnamespace and c.relkind in ('r', 'p')
     and c.relname = lower(a_table)
$$;

-- A run's rows, links and step, the transaction's own seen through the views: tables of the
-- owner's (a temporary one by name would be the caller's). The runs clear theirs when done.
create unlogged table if not exists archiver.arc_row_work (
  xact xid8 not null default pg_current_xact_id(),
  node_id bigint not null, tbl oid not null, key jsonb not null, row jsonb not null,
  depth int not null, parent_node bigint, state smallint not null default 0, stay varchar,
  money boolean not null default false,
  primary key (xact, node_id),
  unique (xact, tbl, key)
);
create index if not exists arc_row_work_depth_ix on archiver.arc_row_work (xact, depth, tbl);
create unlogged table if not exists archiver.arc_link_work (
  xact xid8 not null default pg_current_xact_id(),
  child bigint not null, parent bigint not null, con oid not null
);
create index if not exists arc_link_work_ix on archiver.arc_link_work (xact, child);
create unlogged table if not exists archiver.arc_step_work (
  xact xid8 not null default pg_current_xact_id(),
  parent bigint, key jsonb, row jsonb
);
create or replace view archiver.arc_rows as
  select w.node_id, w.tbl, w.key, w.row, w.depth, w.parent_node, w.state, w.stay, w.money
    from archiver.arc_row_work w where w.xact = pg_current_xact_id();
create or replace view archiver.arc_links as
  select w.child, w.parent, w.con from archiver.arc_link_work w where w.xact = pg_current_xact_id();
create or replace view archiver.arc_step as
  select w.parent, w.key, w.row from archiver.arc_step_work w where w.xact = pg_current_xact_id();
revoke all on archiver.arc_row_work, archiver.arc_link_work, archiver.arc_step_work, archiver.arc_rows,
              archiver.arc_links, archiver.arc_step from public, brovix_staff;

-- Clears the transaction's rows of a run.
create or replace procedure archiver.clear_rows()
language sql
set search_path = pg_catalog, pg_temp
as $$
  delete from archiver.arc_row_work w where w.xact = pg_current_xact_id();
  delete from archiver.arc_link_work w where w.xact = pg_current_xact_id();
  delete from archiver.arc_step_work w where w.xact = pg_current_xact_id();
$$;
revoke execute on procedure archiver.clear_rows() from public, brovix_staff;

-- Collects the rows a_keys (a json array of key objects) of a_table and everything that depends
-- on them into the transaction's archiver.arc_rows (one row each, state 0) and archiver.arc_links
-- (one per reference). With a_lock the rows are locked for the run. The owner's: only the
-- archive's own routines call it.
create or replace function archiver.collect(a_table varchar, a_keys jsonb, a_lock boolean)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_rel oid := archiver.table_oid(a_table);
  v_depth int := 0;
  v_n bigint;
  f record;
  c record;
  m record;
  v_src regclass;
  v_top bigint;
begin
  if v_rel is null then
    perform raise_application_error(-20001, format('Таблица %s не найдена', a_table));
  end if;
  if cardinality(archiver.pk_columns(v_rel)) = 0 then
    perform raise_application_error(-20001, format('У таблицы %s нет первичного ключа', a_table));
  end if;
  call archiver.clear_rows();

  -- The key's columns and types come from the catalogue, the key values only as the parameter.
  execute format('insert into archiver.arc_rows (node_id, tbl, key, row, depth) '
                 'select row_number() over (), %s, %s, to_jsonb(c), 0 from (select * from %s c '
                 'where (%s) in (select %s from jsonb_array_elements($1) e)%s) c',
                 v_rel, archiver.key_expr(v_rel, 'c'), v_rel::regclass,
                 (select string_agg(format('c.%I', a.attname), ', ' order by k.n)
                    from unnest(archiver.pk_columns(v_rel)) with ordinality k(col, n)
                    join pg_catalog.pg_attribute a on a.attrelid = v_rel and a.attname = k.col),
                 (select string_agg(format('(e.value->>%L)::%s', a.attname, a.atttypid::regtype), ', ' order by k.n)
                    from unnest(archiver.pk_columns(v_rel)) with ordinality k(col, n)
                    join pg_catalog.pg_attribute a on a.attrelid = v_rel and a.attname = k.col),
                 case when a_lock then ' for update of c' else '' end)
    using a_keys;
  get diagnostics v_n = row_count;

  loop
    -- Every foreign key that points at a table of this level.
    for f in select distinct r.tbl from archiver.arc_rows r where r.depth = v_depth loop
      for c in select k.oid, k.conrelid, k.conkey, k.confkey from pg_constraint k
                where k.contype = 'f' and k.confrelid = f.tbl order by k.conname loop
        delete from archiver.arc_step;
        execute format('insert into archiver.arc_step select p.node_id, %s, to_jsonb(c) from only %s c '
                       'join archiver.arc_rows p on p.depth = %s and p.tbl = %s and %s%s',
                       archiver.key_expr(c.conrelid, 'c'), c.conrelid::regclass, v_depth, f.tbl,
                       archiver.match_expr(c.conrelid, 'c', archiver.att_names(c.conrelid, c.conkey), 'p.row',
                                           archiver.att_names(f.tbl, c.confkey)),
                       case when a_lock then ' for update of c' else '' end);
        -- Numbered on from the last node, as a run numbers its rows from 1.
        v_top := (select coalesce(max(r.node_id), 0) from archiver.arc_rows r);
        insert into archiver.arc_row_work (node_id, tbl, key, row, depth, parent_node)
        select v_top + row_number() over (order by s.key, s.parent), c.conrelid, s.key, s.row,
               v_depth + 1, s.parent
          from (select distinct on (key) * from archiver.arc_step order by key, parent) s
        on conflict (xact, tbl, key) do nothing;
        get diagnostics v_n = row_count;
        -- Each step row finds its node by the unique key, an index probe a row, planned anew as
        -- the rows grow: a plan kept from the first, small level ran a loop of every step row
        -- against every row collected.
        execute 'insert into archiver.arc_links (child, parent, con) '
                'select x.node_id, x.parent, $2 from (select s.parent, (select r.node_id from archiver.arc_rows r '
                'where r.tbl = $1 and r.key = s.key) as node_id from archiver.arc_step s) x where x.node_id <> x.parent'
          using c.conrelid, c.oid;
      end loop;
    end loop;
    -- The rows and links as filled so far, for the plans of the next level and of the steps after
    -- the collection: recorded as empty, the tables were joined by loops of every row against
    -- every row. The analyse holds its lock to the commit: another archive waits at this point
    -- for this one, nothing else does.
    analyze archiver.arc_row_work (xact, tbl, depth, node_id, parent_node, state, money);
    analyze archiver.arc_link_work (xact, child, parent);
    v_depth := v_depth + 1;
    exit when not exists (select 1 from archiver.arc_rows where depth = v_depth);
  end loop;
  -- Rows the archive never takes, whoever asks: money (the tables that only their routines
  -- write: charges, the journal, payments, bills, rated records) and accounts that hold money;
  -- and rows of tables the user may not delete from himself. They stay, and so do the rows they
  -- refer to and what hangs on money (a bill's states, files and references).
  for f in select distinct r.tbl from archiver.arc_rows r loop
    if archiver.money_table(f.tbl) then
      update archiver.arc_rows r set stay = format('Деньги: записи таблицы %s не архивируются', archiver.table_code(f.tbl)),
                            money = true
       where r.tbl = f.tbl;
    elsif not bvx_rights.may_write(f.tbl, 'DELETE') then
      update archiver.arc_rows r set stay = format('Нет права удалять записи таблицы %s', archiver.table_code(f.tbl))
       where r.tbl = f.tbl;
    end if;
  end loop;
  loop
    update archiver.arc_rows x set stay = format('Принадлежит записи таблицы %s, которая остаётся', archiver.table_code(p.tbl)),
                          money = true
      from archiver.arc_links l join archiver.arc_rows p on p.node_id = l.parent
     where x.node_id = l.child and not x.money and p.money;
    get diagnostics v_n = row_count;
    exit when v_n = 0;
  end loop;
  -- Money that names a row by its id without a foreign key keeps it as well: charges, the
  -- journal and rated records name their resource, the month totals their client.
  for m in select v.src, v.col, archiver.table_oid(v.dst) as dst
             from (values ('soper', 'wire_id', 'client_wires'), ('joper', 'wire_id', 'client_wires'),
                          ('billing_calls', 'wire_id', 'client_wires'), ('billing_calls_arc', 'wire_id', 'client_wires'),
                          ('billing_calls_arc', 'service_id', 'services'), ('joper_months', 'client_id', 'clients')) v(src, col, dst)
            where archiver.table_oid(v.src) is not null loop
    continue when not exists (select 1 from archiver.arc_rows r where r.tbl = m.dst);
    v_src := archiver.table_oid(m.src)::regclass;
    execute format('update archiver.arc_rows r set stay = $2 where r.tbl = $1 and r.stay is null '
                   'and exists (select 1 from %s x where x.%I = (r.key->>%L)::bigint)',
                   v_src, m.col, (archiver.pk_columns(m.dst))[1])
      using m.dst, format('Деньги: на запись ссылаются записи таблицы %s', upper(m.src));
  end loop;
  update archiver.arc_rows r set stay = 'Остаток на счёте не равен нулю'
   where r.tbl = 'brovix.accounts'::regclass and r.stay is null
     and coalesce((r.row->>'balance')::numeric, 0) <> 0;
  return (select count(*) from archiver.arc_rows);
end
$$;
revoke execute on function archiver.collect(varchar, jsonb, boolean) from public, brovix_staff;

-- The dependency tree of the rows a_keys of a_table, for the archive dialog: every row once,
-- with each of its parents (a row reached along two paths has two links), whether its link
-- can be cut (every column of that key nullable) and why it must stay, when it must. Reads only.
drop function if exists archiver.dependency_tree(varchar, jsonb);
create or replace function archiver.dependency_tree(a_table varchar, a_keys jsonb)
returns table (node_id bigint, parent_node_id bigint, table_name varchar, row_key jsonb, row_data jsonb,
               depth int, can_unlink boolean, stay varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('archive', 'B');
  perform archiver.collect(a_table, a_keys, false);
  return query
  select r.node_id, l.parent, archiver.table_code(r.tbl), r.key, r.row, r.depth,
         coalesce((select bool_and(not a.attnotnull) from pg_constraint k
                     join pg_attribute a on a.attrelid = k.conrelid and a.attnum = any (k.conkey)
                    where k.oid = l.con), false)
         and bvx_rights.may_write(r.tbl, 'UPDATE'),
         r.stay
    from archiver.arc_rows r left join archiver.arc_links l on l.child = r.node_id
   order by r.node_id, l.parent;
  call archiver.clear_rows();
end
$$;

-- Marks the rows listed in a_list (a json array of {"table": ..., "key": {...}}) with a_state.
create or replace function archiver.mark(a_list jsonb, a_state bigint)
returns void
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  update archiver.arc_rows r set state = a_state
    from jsonb_array_elements(coalesce(a_list, '[]')) e
   where r.tbl = archiver.table_oid(e.value->>'table') and r.key = e.value->'key';
end
$$;

-- Archives the rows a_keys of a_table with their dependants in the caller's transaction: the
-- rows listed in a_keep stay, those in a_unlink stay with their links to archived rows cleared;
-- every other row is deleted. A kept row keeps the rows it refers to (else they could not go),
-- a link whose column may not be null cannot be cut. Returns the new operation's id.
create or replace function archiver.archive(a_table varchar, a_keys jsonb, a_keep jsonb, a_unlink jsonb,
                                            a_remark varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
  v_i int := 0;
  t record;
  u record;
  v_table varchar;
  a_operation_id bigint;
begin
  perform bvx_rights.check('archive', 'D');
  perform archiver.collect(a_table, a_keys, true);
  perform archiver.mark(a_unlink, 1);
  perform archiver.mark(a_keep, 2);
  update archiver.arc_rows set state = 0 where depth = 0 and state = 1;
  update archiver.arc_rows set state = 2 where stay is not null;
  -- A row that stays, linked, needs its parents to stay.
  loop
    update archiver.arc_rows p set state = 2
      from archiver.arc_links l join archiver.arc_rows c on c.node_id = l.child
     where p.node_id = l.parent and p.state = 0 and c.state = 2;
    get diagnostics v_n = row_count;
    exit when v_n = 0;
  end loop;
  if not exists (select 1 from archiver.arc_rows where state = 0) then
    perform raise_application_error(-20005, format('Архивировать нечего: %s',
      coalesce((select r.stay from archiver.arc_rows r where r.stay is not null order by r.node_id limit 1),
               'все записи остаются')));
  end if;
  -- A link is cut only where the user may update the row himself (deletes were settled above).
  select archiver.table_code(r.tbl) into v_table
    from archiver.arc_rows r
   where r.state = 1 and not bvx_rights.may_write(r.tbl, 'UPDATE')
   order by r.node_id limit 1;
  if found then
    perform raise_application_error(-20004, format('Нет права архивировать записи таблицы %s', v_table));
  end if;
  -- Children go before their parents: the longest path from the root orders the deletes.
  loop
    v_i := v_i + 1;
    update archiver.arc_rows r set depth = x.d
      from (select l.child, max(p.depth) + 1 as d from archiver.arc_links l join archiver.arc_rows p on p.node_id = l.parent
             group by l.child) x
     where r.node_id = x.child and r.depth < x.d;
    get diagnostics v_n = row_count;
    exit when v_n = 0 or v_i > 64;
  end loop;

  insert into arc_operations (operation_type, remark) values (upper(a_table), nullif(a_remark, ''))
  returning arc_operation_id into a_operation_id;

  -- Cut links: each unlinked row loses the columns of its keys to archived rows.
  for u in select r.node_id, r.tbl, r.key, array_agg(distinct l.con) as cons
             from archiver.arc_rows r join archiver.arc_links l on l.child = r.node_id join archiver.arc_rows p on p.node_id = l.parent
            where r.state = 1 and p.state = 0
            group by r.node_id, r.tbl, r.key loop
    if exists (select 1 from pg_constraint k join pg_attribute a on a.attrelid = k.conrelid and a.attnum = any (k.conkey)
                where k.oid = any (u.cons) and a.attnotnull) then
      perform raise_application_error(-20002, format('Связь записи %s %s с родителем нельзя разорвать',
                                             archiver.table_code(u.tbl), u.key));
    end if;
    -- The columns cut come quoted from the catalogue, in the statement's own text.
    execute format('with w as (update %s c set %s where %s returning to_jsonb(c) a) '
                   'insert into arc_actions (arc_operation_id, table_name, action_type, row_key, row_data, after_data) '
                   'select $2, $3, ''U'', $1, r.row, w.a from w, archiver.arc_rows r where r.node_id = $4',
                   u.tbl::regclass,
                   (select string_agg(format('%I = null', a.attname), ', ')
                      from pg_constraint k join pg_attribute a on a.attrelid = k.conrelid and a.attnum = any (k.conkey)
                     where k.oid = any (u.cons)),
                   archiver.key_match(u.tbl, 'c', '$1'))
      using u.key, a_operation_id, archiver.table_code(u.tbl), u.node_id;
  end loop;

  -- Deletes, deepest first, a statement per level and table.
  for t in select r.depth, r.tbl from archiver.arc_rows r where r.state = 0 group by r.depth, r.tbl
            order by r.depth desc, r.tbl loop
    execute format('with d as (delete from %s c using archiver.arc_rows r where r.depth = $1 and r.tbl = $2 and r.state = 0 '
                   'and %s returning r.key k, to_jsonb(c) v) '
                   'insert into arc_actions (arc_operation_id, table_name, action_type, row_key, row_data) '
                   'select $3, $4, ''D'', k, v from d',
                   t.tbl::regclass, archiver.key_match(t.tbl, 'c', 'r.key'))
      using t.depth, t.tbl, a_operation_id, archiver.table_code(t.tbl);
  end loop;
  call archiver.clear_rows();
  return a_operation_id;
end
$$;

-- Restores the operation a_operation_id in the caller's transaction, parents before children
-- (the reverse of the log). A deleted row comes back unless a row with its key exists again or
-- a row it refers to is missing; a cut link comes back unless the row was changed after the
-- archive (then only with a_overwrite). Only the restored actions leave the log, and the
-- operation with its last one. One result row per action: 'restored', 'conflict', 'broken'
-- or 'missing', with the reason.
create or replace function archiver.restore(a_operation_id bigint, a_overwrite boolean default false)
returns table (arc_action_id bigint, table_name varchar, action_type char(1), row_key jsonb, state varchar,
               message varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  a record;
  v_rel oid;
  v_cur jsonb;
  v_set name[];
  v_parent text;
  v_con text;
begin
  perform bvx_rights.check('archive', 'C');
  -- The rows come back with the authors and times they had (brovix.bvx_server_stamp).
  perform set_config('bvx.keep_stamps', 'on', true);
  perform 1 from arc_operations o where o.arc_operation_id = a_operation_id for update;
  if not found then
    perform raise_application_error(-20003, 'Операция архивации не найдена');
  end if;
  for a in select x.* from arc_actions x where x.arc_operation_id = a_operation_id
            order by x.arc_action_id desc loop
    arc_action_id := a.arc_action_id;
    table_name := a.table_name;
    action_type := a.action_type;
    row_key := a.row_key;
    message := null;
    v_rel := archiver.table_oid(a.table_name);
    if v_rel is null then
      state := 'missing';
      message := format('Таблица %s не найдена', a.table_name);
      return next;
      continue;
    end if;
    if not bvx_rights.may_write(v_rel, case when a.action_type = 'D' then 'INSERT' else 'UPDATE' end) then
      state := 'missing';
      message := format('Нет права восстанавливать записи таблицы %s', a.table_name);
      return next;
      continue;
    end if;
    execute format('select to_jsonb(c) from %s c where %s', v_rel::regclass, archiver.key_match(v_rel, 'c', '$1'))
      into v_cur using a.row_key;
    if a.action_type = 'D' then
      if v_cur is not null then
        state := 'conflict';
        message := 'Запись с тем же ключом уже есть';
      else
        begin
          execute format('insert into %s select * from jsonb_populate_record(null::%s, $1)', v_rel::regclass,
                         v_rel::regclass)
            using a.row_data;
          state := 'restored';
        exception when foreign_key_violation then
          get stacked diagnostics v_con = constraint_name;
          select archiver.table_code(k.confrelid) into v_parent
            from pg_constraint k where k.conrelid = v_rel and k.conname = v_con;
          state := 'broken';
          message := format('Нарушена связь с %s', coalesce(v_parent, sqlerrm));
        end;
      end if;
    else
      if v_cur is null then
        state := 'missing';
        message := 'Запись удалена после архивации';
      elsif v_cur <> a.after_data and not a_overwrite then
        state := 'conflict';
        message := 'Запись изменена после архивации';
      else
        -- Only the columns that the archive changed go back, each a column of the table by the
        -- catalogue: the log's keys never reach the statement.
        select array_agg(t.attname order by t.attnum) into v_set
          from pg_attribute t
         where t.attrelid = v_rel and t.attnum > 0 and not t.attisdropped
           and a.row_data ? t.attname and a.after_data->t.attname is distinct from a.row_data->t.attname;
        if v_set is not null then
          begin
            execute format('update %s c set %s from jsonb_populate_record(null::%s, $1) x where %s',
                           v_rel::regclass, (select string_agg(format('%I = x.%I', k, k), ', ') from unnest(v_set) k),
                           v_rel::regclass, archiver.key_match(v_rel, 'c', '$2'))
              using a.row_data, a.row_key;
            state := 'restored';
          exception when foreign_key_violation then
            state := 'broken';
            message := 'Нарушена связь с родителем';
          end;
        else
          state := 'restored';
        end if;
      end if;
    end if;
    if state = 'restored' then
      delete from arc_actions x where x.arc_action_id = a.arc_action_id;
    end if;
    return next;
  end loop;
  delete from arc_operations o
   where o.arc_operation_id = a_operation_id
     and not exists (select 1 from arc_actions x where x.arc_operation_id = a_operation_id);
  perform set_config('bvx.keep_stamps', 'off', true);
end
$$;
