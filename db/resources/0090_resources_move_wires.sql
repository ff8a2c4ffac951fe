-- Moving resources of a service group into another group. Each resource either ends in its old
-- group at the close date and goes on in the target group the day after (in a new resource of
-- the same name, or in one the target has already), or is deleted and goes on from its own
-- begin in the target. On request its usage records move along to the resource that goes on:
-- those dated after the close date, or all of them when the old resource is deleted (the copy
-- of a service group moves its group's records by the same rule); the moved records are
-- counted as queued for re-rating. All runs in the caller's transaction.

-- One row per resource of a move through move_client_wires (rows of cause 0).
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('client_wires_temp_fr_trans', 'wire_id bigint not null, move_srv_gr_id bigint, close_date timestamp(0), '
     'close_old_wire smallint, trans_rebill smallint, del_old_wire smallint, new_wire_id bigint, '
     'check_exists smallint, cause bigint not null default 0, primary key (wire_id, cause)', 'preserve rows')
on conflict do nothing;

create schema if not exists bvx_client_wire authorization brovix_owner;
grant usage on schema bvx_client_wire to brovix_staff;

-- The counts of records queued by the moves of this session, per job code.
create or replace procedure bvx_client_wire.init_counters()
language plpgsql
as $$
begin
  perform set_config('bvx_client_wire.rebill', '0', false);
  perform set_config('bvx_client_wire.unknown', '0', false);
end
$$;

create or replace function bvx_client_wire.get_job_count(job_code_ varchar)
returns bigint
language sql stable
as $$
  select coalesce(nullif(current_setting(case when lower(job_code_) in ('rebill', 'irebill') then 'bvx_client_wire.rebill'
                                               when lower(job_code_) in ('unknown', 'iunknown') then 'bvx_client_wire.unknown'
                                               else 'bvx_client_wire.none' end, true), ''), '0')::bigint
       * case when lower(job_code_) in ('rebill', 'unknown') then 1 else 0 end
$$;

-- Moves usage records of one resource or one service group (a_key: wire_id or service_group_id,
-- the table's column that holds a_from) to another resource (a_to_wire; none: the resource
-- stays) and group (a_to_group, where the table records the group). The one rule of every move
-- of traffic: with a date a_after and a table that has call_dt, only the records from the day
-- after it move (what went before stays where it was rated and billed); without a date, all.
-- The count moved.
create or replace function bvx_client_wire.move_usage_by(a_table varchar, a_key varchar, a_from bigint,
                                                         a_to_wire bigint, a_to_group bigint, a_after timestamp)
returns bigint
language plpgsql
as $$
declare
  t regclass;
  n bigint;
  sets text[] := '{}';
begin
  t := to_regclass(a_table);
  if t is null or a_key not in ('wire_id', 'service_group_id')
     or not exists (select 1 from pg_attribute where attrelid = t and attname = a_key and not attisdropped) then
    return 0;
  end if;
  if a_to_wire is not null
     and exists (select 1 from pg_attribute where attrelid = t and attname = 'wire_id' and not attisdropped) then
    sets := sets || 'wire_id = $1'::text;
  end if;
  if exists (select 1 from pg_attribute where attrelid = t and attname = 'service_group_id' and not attisdropped) then
    sets := sets || 'service_group_id = $2'::text;
  end if;
  if cardinality(sets) = 0 then
    return 0;
  end if;
  execute format('update %s set %s where %I = $3%s', t, array_to_string(sets, ', '), a_key,
                 case when a_after is not null
                           and exists (select 1 from pg_attribute where attrelid = t and attname = 'call_dt'
                                          and not attisdropped)
                      then ' and call_dt >= date_trunc(''day'', $4) + interval ''1 day''' else '' end)
    using a_to_wire, a_to_group, a_from, a_after;
  get diagnostics n = row_count;
  return n;
end
$$;

-- The usage records of a resource, to the resource that goes on (see move_usage_by).
create or replace function bvx_client_wire.move_usage(a_table varchar, a_from bigint, a_to bigint, a_group bigint,
                                                      a_after timestamp)
returns bigint
language sql
as $$
  select bvx_client_wire.move_usage_by(a_table, 'wire_id', a_from, a_to, a_group, a_after)
$$;

-- The usage records of a service group, to the group that goes on (see move_usage_by).
create or replace function bvx_client_wire.move_group_usage(a_table varchar, a_from_group bigint, a_to_group bigint,
                                                            a_after timestamp)
returns bigint
language sql
as $$
  select bvx_client_wire.move_usage_by(a_table, 'service_group_id', a_from_group, null, a_to_group, a_after)
$$;

-- Moves one resource into the group srv_gr_id_. close_date_ ends the old resource (ignored when
-- it is deleted); with check_exists_ a resource of the same name in force in the target after
-- the close date refuses the move unless it is new_wire_id_, the one to go on in;
-- new_wire_id_ 0 makes a new resource; trans_rebill_ moves the usage records along. begin_dt_
-- starts the new resource at another date than the day after the close date. The resource that
-- goes on is returned.
create or replace function bvx_client_wire.move_client_wire(wire_id_ bigint, srv_gr_id_ bigint, close_date_ timestamp,
                                                            check_exists_ boolean, trans_rebill_ boolean,
                                                            begin_dt_ timestamp, del_old_wire_ boolean,
                                                            new_wire_id_ bigint, counter_ bigint)
returns bigint
language plpgsql
as $$
declare
  w record;
  target bigint := nullif(new_wire_id_, 0);
  new_begin timestamp;
  cls record;
  n bigint;
begin
  select * into w from client_wires where wire_id = wire_id_ for update;
  if not found then
    perform raise_application_error(-20001, format('Ресурс %s не найден', wire_id_));
  end if;
  if not exists (select 1 from service_groups where service_group_id = srv_gr_id_) then
    perform raise_application_error(-20001, 'Группа услуг не найдена');
  end if;
  if w.service_group_id = srv_gr_id_ then
    perform raise_application_error(-20001, format('Ресурс %s уже в этой группе услуг', w.name));
  end if;
  if not coalesce(del_old_wire_, false) then
    if close_date_ is null then
      perform raise_application_error(-20001, 'Не указана дата закрытия ресурса');
    end if;
    if close_date_ < w.begin_dt then
      perform raise_application_error(-20001, format('Ресурс %s начинает действовать позже даты закрытия (%s)',
                                                     w.name, to_char(close_date_, 'DD.MM.YYYY')));
    end if;
  end if;
  new_begin := coalesce(begin_dt_, case when coalesce(del_old_wire_, false) then w.begin_dt
                                        else close_date_::date + 1 end);
  if target is not null then
    if not exists (select 1 from client_wires where wire_id = target and service_group_id = srv_gr_id_
                      and name = w.name and wire_type = w.wire_type) then
      perform raise_application_error(-20001, format('Ресурс %s не найден в выбранной группе', w.name));
    end if;
  else
    if coalesce(check_exists_, false) and exists (
         select 1 from client_wires x where x.service_group_id = srv_gr_id_ and x.name = w.name
            and x.wire_type = w.wire_type and x.source_id = w.source_id and (x.end_dt is null or x.end_dt >= new_begin)) then
      perform raise_application_error(-20001, format('В выбранной группе уже есть ресурс %s', w.name));
    end if;
    insert into client_wires (service_group_id, name, source_id, wire_type, wire_subtype_id, begin_dt, no_ext, remark,
                              wire_qty, state_id, wire_operator_id, is_transit, manager_id, is_beautiful,
                              acl_template_id, company_id, company_info_id, prev_wire_id)
    values (srv_gr_id_, w.name, w.source_id, w.wire_type, w.wire_subtype_id, new_begin, w.no_ext, w.remark,
            w.wire_qty, w.state_id, w.wire_operator_id, w.is_transit, w.manager_id, w.is_beautiful,
            w.acl_template_id, w.company_id, w.company_info_id,
            case when coalesce(del_old_wire_, false) then null else w.wire_id end)
    returning wire_id into target;
  end if;

  if coalesce(trans_rebill_, false) then
    for cls in select c.billing_tbl, c.unknown_tbl
                 from service_classes c
                where c.service_class = coalesce((select service_class from service_groups
                                                   where service_group_id = w.service_group_id),
                                                  (select service_class from sources where source_id = w.source_id)) loop
      n := bvx_client_wire.move_usage(cls.billing_tbl, w.wire_id, target, srv_gr_id_,
                                      case when coalesce(del_old_wire_, false) then null else close_date_ end);
      perform set_config('bvx_client_wire.rebill',
                         (coalesce(nullif(current_setting('bvx_client_wire.rebill', true), ''), '0')::bigint + n)::text, false);
      n := bvx_client_wire.move_usage(cls.unknown_tbl, w.wire_id, target, srv_gr_id_,
                                      case when coalesce(del_old_wire_, false) then null else close_date_ end);
      perform set_config('bvx_client_wire.unknown',
                         (coalesce(nullif(current_setting('bvx_client_wire.unknown', true), ''), '0')::bigint + n)::text, false);
    end loop;
  end if;

  if coalesce(del_old_wire_, false) then
    update client_wires set prev_wire_id = null where prev_wire_id = w.wire_id;
    delete from www_users where wire_id = w.wire_id;
    delete from client_wires where wire_id = w.wire_id;
  else
    update client_wires set end_dt = close_date_, changed = localtimestamp(0) where wire_id = w.wire_id;
    update service_client_wires set end_dt = close_date_
     where wire_id = w.wire_id and begin_dt <= close_date_ and (end_dt is null or end_dt > close_date_);
  end if;
  return target;
end
$$;

-- Moves the resources listed in client_wires_temp_fr_trans (rows of cause 0) as their rows say;
-- the first refusal stops the whole move.
create or replace procedure bvx_client_wire.move_client_wires()
language plpgsql
as $$
declare
  r record;
begin
  call bvx_client_wire.init_counters();
  for r in select * from client_wires_temp_fr_trans where coalesce(cause, 0) = 0 order by wire_id loop
    perform bvx_client_wire.move_client_wire(r.wire_id, r.move_srv_gr_id,
                                             case when r.close_old_wire = 1 then r.close_date end,
                                             r.check_exists = 1, r.trans_rebill = 1, null, r.del_old_wire = 1,
                                             coalesce(r.new_wire_id, 0), 1);
  end loop;
end
$$;

-- The message of the tariff calculation started by the last change; this database starts none,
-- so there is nothing to report.
create or replace function bvx_client_wire.tariff_result_msg()
returns varchar
language sql stable
as $b$ select null::varchar $b$;
