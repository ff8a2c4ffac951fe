-- The rules of the numerators as their editor keeps them (name, mask, reset, selection of the
-- numerator for a document), the history of counter values per numbering period, and the copy of
-- a numerator. The counter itself stays the row's last_value, locked by the numbering routines in
-- the caller's transaction (bvx_numerate), so that numbers have no gaps and a rollback gives its
-- number back.
set role brovix_owner;

create sequence if not exists numerators_seq start 1000;

-- Copying a numerator is granted like writing one.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Нумераторы', 'numerators', 'CBED', 'Счета'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'numerators');

alter table numerators
  add column if not exists name varchar(64),
  add column if not exists object_subtype bigint not null default 0 check (object_subtype in (0, 1, 2)),
  add column if not exists contract_activity_type_id bigint,
  add column if not exists contract_type_id bigint,
  add column if not exists bill_group_id bigint,
  add column if not exists oper_code varchar(16),
  add column if not exists is_default bigint not null default 1 check (is_default in (0, 1)),
  add column if not exists is_even bigint not null default 0 check (is_even in (0, 1)),
  add column if not exists mask varchar(64) not null default '{#}',
  add column if not exists updated timestamp(0),
  add column if not exists reset_value bigint,
  add column if not exists reset_period varchar(2) check (reset_period in ('DD', 'MM', 'Q', 'YY')),
  add column if not exists use_default_company bigint not null default 0 check (use_default_company in (0, 1)),
  add column if not exists is_child bigint not null default 0 check (is_child in (0, 1)),
  add column if not exists use_escape_char bigint not null default 0 check (use_escape_char in (0, 1)),
  add column if not exists base_numerator_id bigint references numerators on delete set null,
  add column if not exists base_doc_type_id bigint,
  add column if not exists check_unique char(1) check (check_unique = 'Y'),
  add column if not exists client_group_id bigint,
  add column if not exists client_id bigint,
  add column if not exists contract_id bigint,
  add column if not exists base_doc_sort_type bigint not null default 0 check (base_doc_sort_type in (0, 1, 2)),
  add column if not exists use_child_number bigint not null default 0 check (use_child_number in (0, 1)),
  add column if not exists company_id bigint,
  add column if not exists company_info_id bigint,
  add column if not exists create_dt timestamp(0) default localtimestamp(0),
  add column if not exists owner varchar(64) default session_user,
  add column if not exists changed timestamp(0),
  add column if not exists changer varchar(64);
update numerators set name = 'Нумератор ' || numerator_id where name is null;
alter table numerators alter column name set default '';
alter table numerators alter column name set not null;
-- Several numerators of a kind may be kept; one of them is active.
drop index if exists numerators_kind_ux;
create unique index if not exists numerators_active_kind_ux on numerators (obj_type, coalesce(doc_type_id, 0))
  where is_default = 1;
alter table numerators alter column numerator_id set default nextval('numerators_seq');
-- The editor's kinds: 0 documents, 1 contracts (the routines keep obj_type: 2 documents, 1 contracts).
alter table numerators
  add column if not exists object_type bigint generated always as (case obj_type when 2 then 0 else 1 end) stored;
-- The source of a number is one of: the own counter, a base numerator, the parent's counter (a
-- type, or -1 for any), the parent's number (-2), or the child's number.
alter table numerators drop constraint if exists numerators_number_source_ck;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'numerators'::regclass and k.conname = 'numerators_number_source_ck') then
    alter table numerators add constraint numerators_number_source_ck check (not (base_numerator_id is not null and base_doc_type_id is not null) and not (use_child_number = 1 and (base_numerator_id is not null or base_doc_type_id is not null)) and base_numerator_id is distinct from numerator_id);
  end if;
end
$$;

create or replace function bvx_numerators_stamp() returns trigger
language plpgsql
as $$
begin
  -- Rows written without a name (older writers) get one the list can show.
  if coalesce(new.name, '') = '' then
    new.name := 'Нумератор ' || new.numerator_id;
  end if;
  if tg_op = 'UPDATE' and (new.last_value is distinct from old.last_value) and new.updated is not distinct from old.updated then
    new.updated := localtimestamp(0);
  end if;
  if tg_op = 'UPDATE' then
    new.changed := localtimestamp(0);
    new.changer := session_user;
  end if;
  return new;
end
$$;
drop trigger if exists numerators_stamp on numerators;
create or replace trigger numerators_stamp before insert or update on numerators for each row execute function bvx_numerators_stamp();

-- The counter value reached per numbering period.
create sequence if not exists numerator_last_values_seq;
create table if not exists numerator_last_values (
  numerator_last_value_id bigint primary key default nextval('numerator_last_values_seq'),
  numerator_id            bigint not null references numerators on delete cascade,
  begin_dt                timestamp(0) not null,
  end_dt                  timestamp(0) not null,
  last_value              bigint not null,
  updated                 timestamp(0) not null default localtimestamp(0),
  check (end_dt >= begin_dt),
  unique (numerator_id, begin_dt)
);

-- A copy of a numerator: the same rules, a counter from its start, inactive until the user saves
-- it (the copy is made in the caller's transaction, so a cancelled edit rolls it back).
create or replace function l_cpy_numerator(numerator_id bigint) returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_src numerators%rowtype;
  v_id bigint;
begin
  perform bvx_rights.check('numerators', 'C');
  select * into v_src from numerators n where n.numerator_id = l_cpy_numerator.numerator_id;
  if not found then
    raise exception 'Нумератор % не найден', l_cpy_numerator.numerator_id;
  end if;
  v_id := nextval('numerators_seq');
  -- obj_type and doc_type_id form a unique kind: the copy of a document numerator takes no type
  -- until the user chooses one, the copy of the contract numerator cannot exist beside it.
  insert into numerators (numerator_id, obj_type, doc_type_id, prefix, last_value, name, object_subtype,
                          contract_activity_type_id, contract_type_id, bill_group_id, oper_code, is_default,
                          is_even, mask, reset_value, reset_period, use_default_company, is_child,
                          use_escape_char, base_numerator_id, base_doc_type_id, check_unique, client_group_id,
                          client_id, contract_id, base_doc_sort_type, use_child_number, company_id, company_info_id)
  values (v_id, v_src.obj_type, null, v_src.prefix, 0, left('Копия: ' || v_src.name, 64), v_src.object_subtype,
          v_src.contract_activity_type_id, v_src.contract_type_id, v_src.bill_group_id, v_src.oper_code, 0,
          v_src.is_even, v_src.mask, v_src.reset_value, v_src.reset_period, v_src.use_default_company, v_src.is_child,
          v_src.use_escape_char, v_src.base_numerator_id, v_src.base_doc_type_id, v_src.check_unique,
          v_src.client_group_id, v_src.client_id, v_src.contract_id, v_src.base_doc_sort_type,
          v_src.use_child_number, v_src.company_id, v_src.company_info_id);
  return v_id;
end
$$;

-- The number a mask gives for a counter value on a date: {#} (or {###...}, zero-padded to the
-- count of "#") the counter, {dd} {mm} {yy} {yyyy} the date, {value_of(new_number)} the given
-- base number; with escapes a backslash makes the next character literal.
create or replace function bvx_numerate.format_number(a_mask varchar, a_value bigint, a_on timestamp,
                                                     a_escape bigint default 0, a_base_number varchar default null)
returns varchar
language plpgsql
immutable
as $$
declare
  i int := 1;
  n int := length(a_mask);
  c text;
  v_close int;
  v_tag text;
  v_out text := '';
begin
  while i <= n loop
    c := substr(a_mask, i, 1);
    if a_escape = 1 and c = '\' and i < n then
      v_out := v_out || substr(a_mask, i + 1, 1);
      i := i + 2;
      continue;
    end if;
    if c = '{' then
      v_close := strpos(substr(a_mask, i + 1), '}');
      if v_close > 0 then
        v_tag := lower(substr(a_mask, i + 1, v_close - 1));
        if v_tag ~ '^#+$' then
          v_out := v_out || case when length(v_tag) = 1 then a_value::text
                                 else lpad(a_value::text, greatest(length(v_tag), length(a_value::text)), '0') end;
        elsif v_tag = 'dd' then v_out := v_out || to_char(a_on, 'DD');
        elsif v_tag = 'mm' then v_out := v_out || to_char(a_on, 'MM');
        elsif v_tag = 'yy' then v_out := v_out || to_char(a_on, 'YY');
        elsif v_tag = 'yyyy' then v_out := v_out || to_char(a_on, 'YYYY');
        elsif v_tag = 'value_of(new_number)' then v_out := v_out || coalesce(a_base_number, '');
        else v_out := v_out || '{' || substr(a_mask, i + 1, v_close - 1) || '}';
        end if;
        i := i + v_close + 1;
        continue;
      end if;
    end if;
    v_out := v_out || c;
    i := i + 1;
  end loop;
  return v_out;
end
$$;

-- The first day of the numbering period of a date.
create or replace function bvx_numerate.period_start(a_period varchar, a_on timestamp) returns timestamp
language sql
immutable
as $$
  select case a_period when 'DD' then date_trunc('day', a_on)
                       when 'MM' then date_trunc('month', a_on)
                       when 'Q' then date_trunc('quarter', a_on)
                       when 'YY' then date_trunc('year', a_on) end
$$;

-- The next number of a kind (a_obj_type 1 contracts, 2 documents of a_doc_type_id): the active
-- numerator of the type, else the one of every type. The counter row (the numerator's own or its
-- base numerator's) is locked until the caller's transaction ends: two sessions never take the
-- same number, and a rollback gives the number back. A counter with a reset period starts again
-- at reset_value (1 when unset) in a new period; the value the old period reached is kept.
create or replace function bvx_numerate.next_number(a_obj_type bigint, a_doc_type_id bigint)
returns varchar
language plpgsql
as $$
declare
  n numerators%rowtype;
  cnt numerators%rowtype;
  v_now timestamp := localtimestamp(0);
  v_start timestamp;
  v_value bigint;
begin
  select * into n from numerators
   where obj_type = a_obj_type and is_default = 1
     and (doc_type_id = a_doc_type_id or doc_type_id is null)
   order by doc_type_id nulls last, numerator_id
   limit 1;
  if not found then
    perform raise_application_error(-20101, case a_obj_type when 1 then 'Нет нумератора договоров'
                                          else 'Нет нумератора документов типа ' || coalesce(a_doc_type_id::text, '') end);
  end if;
  select * into cnt from numerators where numerator_id = coalesce(n.base_numerator_id, n.numerator_id) for update;
  v_value := cnt.last_value + 1;
  if cnt.reset_period is not null and cnt.updated is not null then
    v_start := bvx_numerate.period_start(cnt.reset_period, v_now);
    if cnt.updated < v_start then
      insert into numerator_last_values (numerator_id, begin_dt, end_dt, last_value, updated)
      values (cnt.numerator_id, bvx_numerate.period_start(cnt.reset_period, cnt.updated), v_start - interval '1 second',
              cnt.last_value, cnt.updated)
      on conflict (numerator_id, begin_dt) do update set last_value = excluded.last_value, updated = excluded.updated;
      v_value := coalesce(cnt.reset_value, 1);
    end if;
  end if;
  update numerators set last_value = v_value, updated = v_now where numerator_id = cnt.numerator_id;
  return n.prefix || bvx_numerate.format_number(n.mask, v_value, v_now, n.use_escape_char);
end
$$;

-- The export templates of the export dialog: named column lists per container.
create sequence if not exists export_templates_seq;
create table if not exists export_templates (
  export_template_id bigint primary key default nextval('export_templates_seq'),
  template_name      varchar(128) not null,
  container_name     varchar(128) not null
);
create index if not exists export_templates_container_ix on export_templates (container_name);
-- A template's rows go with it.
create table if not exists export_template_fields (
  export_template_id bigint not null references export_templates on delete cascade,
  caption            varchar(128),
  fields             varchar(128),
  fmt                varchar(128),
  checked            bigint not null default 0 check (checked in (0, 1)),
  forder             bigint not null,
  primary key (export_template_id, forder)
);

insert into rights_tables (table_name, obj_code, verbs, when_unset)
values ('export_templates', 'export_templates', 'CED', 1),
       ('export_template_fields', 'export_templates', 'CED', 1)
on conflict do nothing;
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Шаблоны экспорта', 'export_templates', 'CBED', 'Отчёты'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'export_templates');
select bvx_rights.sync_privileges();
