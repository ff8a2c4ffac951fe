-- Limit sets: named, dated lists of limits (an entity, its unit and an exact value), kept in
-- versions. A published version ("PUB") is never edited; update_limit_set and fixup_limit_set
-- derive a working copy ("UPD" a new version from its publication on, "FIX" a correction that
-- takes the place of the version it was made from), which is edited through limit_sets_e and
-- limits_e and then published or deleted. None of the routines commits: the caller's dialog
-- makes the copy, its edits and the commit one unit of work, and Cancel leaves nothing.

create table if not exists limit_entities (
  entity varchar(64) primary key,
  name   varchar(256) not null
);
create table if not exists limit_units (
  units varchar(32) primary key,
  name  varchar(256) not null
);
create table if not exists limit_entity_units (
  entity varchar(64) not null references limit_entities on delete cascade,
  units  varchar(32) not null references limit_units on delete cascade,
  primary key (entity, units)
);

create sequence if not exists limit_sets_seq;
create sequence if not exists limits_seq;
create table if not exists limit_sets (
  limit_set_id      bigint primary key default nextval('limit_sets_seq'),
  root_limit_set_id bigint not null references limit_sets on delete cascade,
  prev_limit_set_id bigint references limit_sets on delete set null,
  name              varchar(256) not null,
  row_status        varchar(3) not null check (row_status in ('PUB', 'UPD', 'FIX')),
  begin_dt          timestamp(0),
  end_dt            timestamp(0),
  -- The processing time from which (inclusive) until which (exclusive) a published version is
  -- the one in force of its root; open at the end while it is the current one.
  from_dt           timestamp(0),
  till_dt           timestamp(0),
  creator           bigint,
  check (end_dt is null or begin_dt is null or end_dt >= begin_dt),
  check (till_dt is null or from_dt is null or till_dt >= from_dt)
);
-- One current published version and at most one working copy per root.
create unique index if not exists limit_sets_current_ux on limit_sets (root_limit_set_id)
  where row_status = 'PUB' and till_dt is null;
create unique index if not exists limit_sets_copy_ux on limit_sets (root_limit_set_id)
  where row_status in ('UPD', 'FIX');

create table if not exists limits (
  limit_id     bigint primary key default nextval('limits_seq'),
  limit_set_id bigint not null references limit_sets on delete cascade,
  entity       varchar(64) not null,
  units        varchar(32) not null,
  value        numeric,
  unique (limit_set_id, entity),
  foreign key (entity, units) references limit_entity_units
);

-- The list of sets, every version.
create or replace view limit_sets_view as
select s.row_status, s.root_limit_set_id, s.limit_set_id, s.name, s.from_dt, s.till_dt, s.begin_dt, s.end_dt,
       s.creator, s.prev_limit_set_id
  from limit_sets s;

-- The limits in force of each root: those of its current published version, under the root's id.
create or replace view limits_active as
select l.limit_id, s.root_limit_set_id as limit_set_id
  from limits l join limit_sets s on s.limit_set_id = l.limit_set_id
 where s.row_status = 'PUB' and s.till_dt is null;

-- The editable views: working copies only.
create or replace view limit_sets_e as
select s.limit_set_id, s.root_limit_set_id, s.prev_limit_set_id, s.name, s.row_status, s.begin_dt, s.end_dt,
       s.from_dt, s.creator
  from limit_sets s where s.row_status in ('UPD', 'FIX');
create or replace view limits_e as
select l.limit_id, l.limit_set_id, l.entity, l.units, l.value
  from limits l join limit_sets s on s.limit_set_id = l.limit_set_id
 where s.row_status in ('UPD', 'FIX');

create schema if not exists bvx_limits authorization brovix_owner;
grant usage on schema bvx_limits to brovix_staff;
insert into rights_tables (table_name, obj_code, verbs, when_unset)
select t, t, 'CED', 1 from unnest(array['limit_entities', 'limit_units', 'limit_entity_units']) t
on conflict do nothing;

create or replace function bvx_limits.working_copy(a_id bigint)
returns limit_sets
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  s limit_sets;
begin
  select * into s from limit_sets where limit_set_id = a_id;
  if not found then
    perform raise_application_error(-20969, 'Набор ограничений не найден');
  end if;
  if s.row_status not in ('UPD', 'FIX') then
    perform raise_application_error(-20970, 'Опубликованный набор не изменяется: создайте его рабочую копию');
  end if;
  return s;
end
$$;

-- The writes of the editable views: a new set is a working copy and its own root.
create or replace function bvx_limits.limit_sets_e_write()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  if tg_op = 'INSERT' then
    perform bvx_rights.check('limit_sets', 'C');
    v_id := coalesce(new.limit_set_id, nextval('limit_sets_seq'));
    insert into limit_sets (limit_set_id, root_limit_set_id, name, row_status, begin_dt, end_dt, creator)
    values (v_id, v_id, new.name, 'UPD', new.begin_dt, new.end_dt, coalesce(new.creator, bvx_current_personal_id()));
    new.limit_set_id := v_id;
    new.root_limit_set_id := v_id;
    new.row_status := 'UPD';
    return new;
  end if;
  perform bvx_rights.check('limit_sets', 'E');
  perform bvx_limits.working_copy(old.limit_set_id);
  update limit_sets set name = new.name, begin_dt = new.begin_dt, end_dt = new.end_dt
   where limit_set_id = old.limit_set_id;
  return new;
end
$$;
drop trigger if exists limit_sets_e_write on limit_sets_e;
create or replace trigger limit_sets_e_write instead of insert or update on limit_sets_e
  for each row execute function bvx_limits.limit_sets_e_write();

create or replace function bvx_limits.limits_e_write()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('limit_sets', 'E');
  if tg_op = 'DELETE' then
    perform bvx_limits.working_copy(old.limit_set_id);
    delete from limits where limit_id = old.limit_id;
    return old;
  end if;
  perform bvx_limits.working_copy(new.limit_set_id);
  if tg_op = 'INSERT' then
    insert into limits (limit_id, limit_set_id, entity, units, value)
    values (coalesce(new.limit_id, nextval('limits_seq')), new.limit_set_id, new.entity, new.units, new.value);
  else
    if new.limit_set_id <> old.limit_set_id then
      perform raise_application_error(-20971, 'Ограничение не переносится в другой набор');
    end if;
    update limits set entity = new.entity, units = new.units, value = new.value where limit_id = old.limit_id;
  end if;
  return new;
end
$$;
drop trigger if exists limits_e_write on limits_e;
create or replace trigger limits_e_write instead of insert or update or delete on limits_e
  for each row execute function bvx_limits.limits_e_write();

-- A working copy of a published set with its limits; kind 'UPD' or 'FIX'.
create or replace function bvx_limits.copy_set(a_id bigint, a_kind varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  s limit_sets;
  v_id bigint := nextval('limit_sets_seq');
begin
  perform bvx_rights.check('limit_sets', 'E');
  select * into s from limit_sets where limit_set_id = a_id for update;
  if not found then
    perform raise_application_error(-20969, 'Набор ограничений не найден');
  end if;
  if s.row_status <> 'PUB' then
    perform raise_application_error(-20972, 'Копия делается только с опубликованного набора');
  end if;
  if a_kind = 'UPD' and s.till_dt is not null then
    perform raise_application_error(-20973, 'Новая версия делается с действующей версии набора');
  end if;
  if exists (select 1 from limit_sets c where c.root_limit_set_id = s.root_limit_set_id and c.row_status in ('UPD', 'FIX')) then
    perform raise_application_error(-20974, 'У набора уже есть рабочая копия: опубликуйте или удалите ее');
  end if;
  insert into limit_sets (limit_set_id, root_limit_set_id, prev_limit_set_id, name, row_status, begin_dt, end_dt, creator)
  values (v_id, s.root_limit_set_id, s.limit_set_id, s.name, a_kind, s.begin_dt, s.end_dt, bvx_current_personal_id());
  insert into limits (limit_set_id, entity, units, value)
  select v_id, l.entity, l.units, l.value from limits l where l.limit_set_id = s.limit_set_id order by l.limit_id;
  return v_id;
end
$$;

create or replace procedure update_limit_set(p_limit_set_id bigint, out o_limit_set_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  o_limit_set_id := bvx_limits.copy_set(p_limit_set_id, 'UPD');
end
$$;

create or replace procedure fixup_limit_set(p_limit_set_id bigint, out o_limit_set_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  o_limit_set_id := bvx_limits.copy_set(p_limit_set_id, 'FIX');
end
$$;

-- Deletes a working copy, or a published version that has no working copy; o_limit_set_id is
-- the version it was made from (null for none).
create or replace procedure delete_limit_set(p_limit_set_id bigint, out o_limit_set_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  s limit_sets;
begin
  perform bvx_rights.check('limit_sets', 'D');
  select * into s from limit_sets where limit_set_id = p_limit_set_id for update;
  if not found then
    perform raise_application_error(-20969, 'Набор ограничений не найден');
  end if;
  if s.row_status = 'PUB' and exists (select 1 from limit_sets c where c.prev_limit_set_id = s.limit_set_id
                                                                   and c.row_status in ('UPD', 'FIX')) then
    perform raise_application_error(-20975, 'У набора есть рабочая копия: сначала удалите или опубликуйте ее');
  end if;
  if s.row_status = 'PUB' and s.limit_set_id = s.root_limit_set_id
     and exists (select 1 from limit_sets c where c.root_limit_set_id = s.limit_set_id and c.limit_set_id <> s.limit_set_id) then
    perform raise_application_error(-20976, 'Первая версия набора удаляется после всех его следующих версий');
  end if;
  o_limit_set_id := s.prev_limit_set_id;
  delete from limit_sets where limit_set_id = p_limit_set_id;
end
$$;

-- Publishes a working copy. An update becomes the version in force from now on and closes the
-- version in force until now; a correction takes the place of the version it was made from over
-- that version's whole time (which then is never in force). A new set starts in force now.
create or replace procedure publish_limit_set(p_limit_set_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  s limit_sets;
  p limit_sets;
  v_now timestamp(0) := localtimestamp(0);
begin
  perform bvx_rights.check('limit_sets', 'E');
  select * into s from limit_sets where limit_set_id = p_limit_set_id for update;
  if not found then
    perform raise_application_error(-20969, 'Набор ограничений не найден');
  end if;
  if s.row_status = 'PUB' then
    perform raise_application_error(-20977, 'Набор уже опубликован');
  end if;
  select * into p from limit_sets where limit_set_id = s.prev_limit_set_id for update;
  if s.row_status = 'FIX' and p.limit_set_id is not null then
    update limit_sets set till_dt = from_dt where limit_set_id = p.limit_set_id;
    update limit_sets set row_status = 'PUB', from_dt = p.from_dt, till_dt = p.till_dt
     where limit_set_id = s.limit_set_id;
  else
    update limit_sets set till_dt = v_now
     where root_limit_set_id = s.root_limit_set_id and row_status = 'PUB' and till_dt is null;
    update limit_sets set row_status = 'PUB', from_dt = v_now, till_dt = null where limit_set_id = s.limit_set_id;
  end if;
end
$$;

grant select on limit_entities, limit_units, limit_entity_units, limit_sets, limits, limit_sets_view, limits_active,
  limit_sets_e, limits_e to brovix_staff;
grant insert, update on limit_sets_e to brovix_staff;
grant insert, update, delete on limits_e to brovix_staff;
grant execute on procedure update_limit_set(bigint, bigint), fixup_limit_set(bigint, bigint),
  delete_limit_set(bigint, bigint), publish_limit_set(bigint) to brovix_staff;
