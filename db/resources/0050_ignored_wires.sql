set role brovix_owner;
-- Ignored resources: names of a source's resources whose usage records rating skips during a
-- period, always ('F') or when they would end up among the unknown records ('U').

create sequence if not exists client_wires_ignore_seq;
create table if not exists client_wires_ignore (
  client_wire_ignore_id bigint primary key default nextval('client_wires_ignore_seq'),
  source_id   bigint not null references sources on delete cascade,
  wire_type   char(1) not null references wire_types,
  name        varchar(32) not null,
  begin_dt    timestamp(0) not null default localtimestamp(0),
  end_dt      timestamp(0),
  is_active   smallint not null default 1 check (is_active in (0, 1)),
  ignore_mode char(1) not null default 'F' check (ignore_mode in ('F', 'U')),
  remark      varchar(512),
  check (end_dt is null or end_dt >= begin_dt)
);
create index if not exists client_wires_ignore_name_ix on client_wires_ignore (source_id, wire_type, name);

-- One name of one source and type is ignored in one way at a time: an entry whose period
-- overlaps another's is refused (an empty end is open).
create or replace function client_wires_ignore_check()
returns trigger
language plpgsql
as $$
declare
  other record;
begin
  perform pg_advisory_xact_lock(hashtext('client_wires_ignore'), hashtext(new.source_id || '/' || new.wire_type || '/' || new.name));
  select i.begin_dt, i.end_dt into other
    from client_wires_ignore i
   where i.source_id = new.source_id and i.wire_type = new.wire_type and i.name = new.name
     and i.client_wire_ignore_id <> new.client_wire_ignore_id
     and i.begin_dt <= coalesce(new.end_dt, 'infinity'::timestamp)
     and coalesce(i.end_dt, 'infinity'::timestamp) >= new.begin_dt
   limit 1;
  if found then
    perform raise_application_error(-20268,
      format('Ресурс "%s" уже игнорируется в пересекающийся период (%s - %s)', new.name,
             to_char(other.begin_dt, 'DD.MM.YYYY'), coalesce(to_char(other.end_dt, 'DD.MM.YYYY'), '...')));
  end if;
  return new;
end
$$;
create or replace trigger client_wires_ignore_check before insert or update on client_wires_ignore
  for each row execute function client_wires_ignore_check();

-- The ids of resources named in a_names of the source and type whose period overlaps the
-- given one, comma-separated (null for none). An inactive entry meets nothing. a_mode 0 counts
-- every overlapping resource; any other value only those whose state is enabled. A null source
-- meets resources of any source.
create or replace function get_wires_inuse(a_names varchar[], a_is_active bigint, a_mode bigint, a_source_id bigint,
                                           a_wire_type varchar, a_begin_dt timestamp, a_end_dt timestamp)
returns varchar
language sql
stable
as $$
  select string_agg(cw.wire_id::text, ',' order by cw.wire_id)
    from brovix.client_wires cw
   where coalesce(a_is_active, 1) = 1
     and cw.name = any (select btrim(n) from unnest(a_names) n where btrim(n) <> '')
     and (a_source_id is null or cw.source_id = a_source_id
          or exists (select 1 from brovix.wire_types wt where wt.wire_type = cw.wire_type and wt.no_check_src_in_unique = 1))
     and cw.wire_type = a_wire_type
     and cw.begin_dt <= coalesce(a_end_dt, 'infinity'::timestamp)
     and coalesce(cw.end_dt, 'infinity'::timestamp) >= coalesce(a_begin_dt, '-infinity'::timestamp)
     and (coalesce(a_mode, 0) = 0
          or exists (select 1 from brovix.wire_type_states st where st.state_id = cw.state_id and st.is_enable = 1))
$$;

-- The same for the names as one comma-separated text.
create or replace function get_wires_inuse(a_name varchar, a_is_active bigint, a_mode bigint, a_source_id bigint,
                                           a_wire_type varchar, a_begin_dt timestamp, a_end_dt timestamp)
returns varchar
language sql
stable
as $$
  select brovix.get_wires_inuse(cast(string_to_array(a_name, ',') as varchar[]), a_is_active, a_mode, a_source_id,
                                a_wire_type, a_begin_dt, a_end_dt)
$$;
