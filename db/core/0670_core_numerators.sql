create schema if not exists bvx_numbering authorization brovix_owner;
grant usage on schema bvx_numbering to brovix_staff;

create sequence if not exists numerators_seq start 1000;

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

-- The counter value reached per numbering period.
create sequence if not exists numerator_last_values_seq;
create table if not exists numerator_last_values (
  numerator_last_value_id bigint primary key default nextval('numerator_last_values_seq'),
  numerator_id            bigint not null,
  begin_dt                timestamp(0) not null,
  end_dt                  timestamp(0) not null,
  last_value              bigint not null,
  updated                 timestamp(0) not null default localtimestamp(0),
  check (end_dt >= begin_dt),
  unique (numerator_id, begin_dt)
);

-- The number a mask gives for a counter value on a date: {#} (or {###...}, zero-padded to the
-- count of "#") the counter, {dd} {mm} {yy} {yyyy} the date, {value_of(new_number)} the given
-- base number; with escapes a backslash makes the next character literal.
create or replace function bvx_numbering.format_number(a_mask varchar, a_value bigint, a_on timestamp,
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
create or replace function bvx_numbering.period_start(a_period varchar, a_on timestamp) returns timestamp
language sql
immutable
as $$
  select case a_period when 'DD' then date_trunc('day', a_on)
                       when 'MM' then date_trunc('month', a_on)
                       when 'Q' then date_trunc('quarter', a_on)
                       when 'YY' then date_trunc('year', a_on) end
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
