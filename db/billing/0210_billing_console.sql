update jt_codes c
   set jt_cat_id = v.cat, seq = v.seq
  from (values ('BILLING', 1, 10), ('IBILLING', 1, 11), ('UNKNOWN', 1, 12), ('IUNKNOWN', 1, 13),
               ('REBILL', 2, 20), ('IREBILL', 2, 21), ('DEL_CALLS', 2, 22), ('DEL_I_CALLS', 2, 23),
               ('FUNKNOWN', 3, 30), ('FREBILL', 3, 31), ('RELOAD_STAT_NF', 3, 32)) v(code, cat, seq)
 where c.jt_code = v.code and c.jt_cat_id is null;

-- One row per job and company: every job of the catalogue (company 0 until it was started for
-- one), its state (0 stopped, 1 waiting for its run, 2 running) as the status table and the
-- agent's schedule give it, and the seconds to the next run (state 1) or, negative, the time
-- it has been running (state 2).
create or replace view jt_console_view as
with rows as (
  select c.jt_code, coalesce(s.company_id, 0) as company_id, s.pga_jobid, s.period, s.start_dt, s.update_dt,
         s.stop_dt, s.next_dt, s.total_rec, s.processed_rec, s.err_rec, s.proc_error, s.state
    from jt_codes c
    left join jt_status s on s.jt_code = c.jt_code
)
select r.jt_code, r.company_id,
       case when coalesce(r.period, 0) > 0 or c.period > 0 then 1 else 0 end as job_type,
       coalesce(c.seq, 0) as seq,
       coalesce(cat.name, 'Прочие задания') as jt_cat_name, cat.remark as jt_cat_remark, coalesce(cat.seq, 99) as cat_seq,
       c.name as jt_name, c.remark as jt_remark,
       get_job_status(r.jt_code, r.company_id, 1) as job_state,
       case get_job_status(r.jt_code, r.company_id, 1)
         when 1 then extract(epoch from coalesce(j.jobnextrun::timestamp, r.next_dt) - localtimestamp(0))::bigint
         when 2 then extract(epoch from r.start_dt - localtimestamp(0))::bigint
       end as remains,
       (select count(*) from pgagent.pga_joblog l where l.jlgjobid = r.pga_jobid and l.jlgstatus in ('f', 'i'))
         as failures,
       coalesce(j.jobnextrun::timestamp(0), r.next_dt) as next_date, r.start_dt, r.update_dt, r.stop_dt,
       r.total_rec, r.processed_rec, r.err_rec, r.proc_error, r.state as run_state,
       c.table_name, c.table_name in ('jt_rebill_calls', 'jt_del_calls') as use_ciid,
       nullif(r.company_id, 0) as company_ref, co.name as company_name
  from rows r
  join jt_codes c on c.jt_code = r.jt_code
  left join jt_categories cat on cat.jt_cat_id = c.jt_cat_id
  left join pgagent.pga_job j on j.jobid = r.pga_jobid
  left join companies co on co.company_id = r.company_id;

-- The unrated records of a class that a list shows: of one reason (all with a null reason), of
-- one source (all with null), by mode (0 all, 1 not marked, 2 marked), in the period (open ends
-- with nulls, a_d2 inclusive), with or without a zero value, those marked for deletion (a_deleted)
-- or the others; with the value of the group field a_field (of unknown_group_field, asked once by
-- the caller: the scan stays one plain pass).
drop function if exists bvx_billing.unknown_scope(char, varchar, varchar, bigint, bigint, timestamp, timestamp, boolean);
create or replace function bvx_billing.unknown_scope(a_class char, a_field varchar, a_reason varchar,
                                                     a_source_id bigint, a_mode bigint, a_d1 timestamp,
                                                     a_d2 timestamp, a_skip_zero boolean, a_deleted boolean default false)
returns table (unknown_id bigint, call_dt timestamp(0), source_id bigint, group_value text, is_marked smallint,
               file_id bigint, is_deleted smallint)
language sql stable parallel safe
as $$
  select u.unknown_id, u.call_dt, u.source_id,
         case a_field
           when 'reason' then u.reason::text
           when 'wire' then u.wire::text
           when 'phone' then u.phone::text
           when 'service_id' then u.service_id::text
           when 'call_type' then u.call_type::text
         end,
         u.is_marked, u.file_id, u.is_deleted
    from brovix.unknown_calls u
   where u.service_class = a_class
     and (a_reason is null or u.reason = a_reason)
     and (a_source_id is null or u.source_id = a_source_id)
     and (coalesce(a_mode, 0) = 0 or (a_mode = 1 and u.is_marked = 0) or (a_mode = 2 and u.is_marked = 1))
     and (a_d1 is null or u.call_dt >= a_d1)
     and (a_d2 is null or u.call_dt <= a_d2)
     and (not coalesce(a_skip_zero, false) or u.value <> 0)
     and u.is_deleted = case when coalesce(a_deleted, false) then 1 else 0 end
$$;

-- The grouped list: one row per group value (per source and value when a_by_source), with the
-- shown name of the value, the time span, the number of records, of those marked and of those
-- marked for deletion (a_deleted: the list of those only).
drop function if exists bvx_billing.unknown_groups(char, varchar, bigint, bigint, timestamp, timestamp, boolean, boolean);
create or replace function bvx_billing.unknown_groups(a_class char, a_reason varchar, a_source_id bigint,
                                                      a_mode bigint, a_d1 timestamp, a_d2 timestamp,
                                                      a_skip_zero boolean, a_by_source boolean,
                                                      a_deleted boolean default false)
returns table (source_id bigint, source_name varchar, group_value text, group_name text,
               min_dt timestamp(0), max_dt timestamp(0), cnt bigint, pcount bigint, dcount bigint)
-- Parallel safe, so that the scan of a million records may take the server's workers. Planned for
-- each call's filters: a page that reloads the list would otherwise get, from the sixth call of its
-- session on, one plan for every filter that takes twice as long.
language plpgsql stable parallel safe
set plan_cache_mode = force_custom_plan
as $$
declare
  v_field varchar := bvx_billing.unknown_group_field(a_reason);
begin
  return query
  with g as (
    select case when a_by_source then u.source_id end as source_id, u.group_value,
           min(u.call_dt) as min_dt, max(u.call_dt) as max_dt, count(*) as cnt,
           count(*) filter (where u.is_marked = 1) as pcount
      from bvx_billing.unknown_scope(a_class, v_field, a_reason, a_source_id, a_mode, a_d1, a_d2, a_skip_zero,
                                     a_deleted) u
     group by 1, 2)
  select g.source_id, s.name, g.group_value,
         case v_field
           when 'service_id' then (select st.name || ' (' || sv.service_id || ')'
                                     from brovix.services sv join brovix.service_types st on st.service_type_id = sv.service_type_id
                                    where sv.service_id = g.group_value::bigint)
           when 'call_type' then (select ct.name::text from brovix.call_types ct where ct.call_type = g.group_value)
           else g.group_value
         end,
         -- The scope holds the marked for deletion or none of them: no count of its own per row.
         g.min_dt, g.max_dt, g.cnt, g.pcount, case when coalesce(a_deleted, false) then g.cnt else 0 end
    from g left join brovix.sources s on s.source_id = g.source_id
   order by s.name nulls first, g.group_value nulls first;
end
$$;

-- The records of one group of the list (a null value is a group of its own), at most a_max.
drop function if exists bvx_billing.unknown_records(char, varchar, bigint, bigint, timestamp, timestamp, boolean, text,
                                                    bigint);
-- The record's id leads since its viewer works on chosen records.
drop function if exists bvx_billing.unknown_records(char, varchar, bigint, bigint, timestamp, timestamp, boolean, text,
                                                    bigint, boolean);
-- Beside the record: its class, the direction of its call type, the destination code, and the
-- resource's type, service, client and group and plan as far as the rating found them (the
-- resource of the record's name in force at its time where the rating kept none).
create function bvx_billing.unknown_records(a_class char, a_reason varchar, a_source_id bigint,
                                                       a_mode bigint, a_d1 timestamp, a_d2 timestamp,
                                                       a_skip_zero boolean, a_group_value text, a_max bigint,
                                                       a_deleted boolean default false)
returns table (unknown_id bigint, call_dt timestamp(0), source_name varchar, wire varchar, phone varchar,
               value numeric, call_type_name varchar, reason varchar, is_marked smallint, ext_in varchar,
               ext_out varchar, hwa varchar, flags varchar, is_deleted smallint, source_id bigint, call_type char(1),
               service_class_name varchar, direction_name varchar, phone_code_name varchar, wire_type_name varchar,
               service_name varchar, service_group_name varchar, tariff_plan_name varchar, duration numeric)
language plpgsql stable parallel safe
set plan_cache_mode = force_custom_plan
as $$
declare
  v_field varchar := bvx_billing.unknown_group_field(a_reason);
begin
  return query
  select u.unknown_id, u.call_dt, s.name, u.wire, u.phone, u.value, coalesce(ct.name, u.call_type::varchar), u.reason,
         u.is_marked, u.ext_in, u.ext_out, u.hwa, u.flags, u.is_deleted, u.source_id, u.call_type,
         sc.name, d.name,
         case when pc.phone_code_id is not null
              then (coalesce(pc.phone_code_name, '') || ' [' || pc.full_phone_code || ']')::varchar end,
         wt.name, (st.name || ' (' || sv.service_id || ')')::varchar,
         bvx_client_fmt.c_cc_sg_name(coalesce(sv.service_group_id, kw.service_group_id, nw.service_group_id)), tp.name,
         u.duration
    from bvx_billing.unknown_scope(a_class, v_field, a_reason, a_source_id, a_mode, a_d1, a_d2, a_skip_zero,
                                   a_deleted) k
    join brovix.unknown_calls u on u.unknown_id = k.unknown_id and u.call_dt = k.call_dt
    left join brovix.sources s on s.source_id = u.source_id
    left join brovix.call_types ct on ct.call_type = u.call_type
    left join brovix.service_classes sc on sc.service_class = u.service_class
    left join brovix.directions d on d.direction = ct.direction
    left join brovix.phone_codes pc on pc.phone_code_id = u.phone_code_id
    left join brovix.client_wires kw on kw.wire_id = u.wire_id
    left join lateral (select c.wire_type, c.service_group_id
                         from brovix.client_wires c
                        where u.wire_id is null and c.source_id = u.source_id and c.name = u.wire
                          and c.begin_dt <= u.call_dt and (c.end_dt is null or c.end_dt > u.call_dt)
                        order by c.begin_dt desc, c.wire_id
                        limit 1) nw on true
    left join brovix.wire_types wt on wt.wire_type = coalesce(kw.wire_type, nw.wire_type)
    left join brovix.services sv on sv.service_id = u.service_id
    left join brovix.service_types st on st.service_type_id = sv.service_type_id
    left join brovix.tariff_plans tp on tp.tariff_plan_id = u.tariff_plan_id
   where k.group_value is not distinct from a_group_value
   order by u.call_dt, u.unknown_id
   limit a_max;
end
$$;
-- Made anew on every run: its grant with it, since what the owner makes later starts closed.
revoke execute on function bvx_billing.unknown_records(char, varchar, bigint, bigint, timestamp, timestamp, boolean, text,
                                                       bigint, boolean) from public;
grant execute on function bvx_billing.unknown_records(char, varchar, bigint, bigint, timestamp, timestamp, boolean, text,
                                                      bigint, boolean) to brovix_staff;

-- Broken records deleted: their files count them as deleted. The number deleted.
create or replace function bvx_billing.delete_broken(a_broken_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
  f bigint[];
  q bigint[];
begin
  perform bvx_rights.check('broken_calls', 'D');
  with gone as (delete from broken_calls b where b.broken_id = any (a_broken_ids) returning b.file_id)
  select array_agg(x.file_id), array_agg(x.n), coalesce(sum(x.n), 0) into f, q, v_n
    from (select g.file_id, count(*) as n from gone g group by 1) x;
  call bvx_billing.move_counts(f, array_fill('broken'::text, array[coalesce(array_length(f, 1), 0)]),
                               array_fill('deleted'::text, array[coalesce(array_length(f, 1), 0)]), q);
  return v_n;
end
$$;

-- A broken record's line corrected before it is returned to loading.
create or replace procedure bvx_billing.correct_broken(a_broken_id bigint, a_raw text)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('broken_calls', 'E');
  if nullif(btrim(a_raw), '') is null then
    perform raise_application_error(-20624, 'Пустая запись');
  end if;
  -- The fields cut from the old line no longer describe it: the line is read again when returned.
  update broken_calls
     set raw = a_raw, call_dt = null, wire = null, phone = null, value = null, call_type = null, ext_in = null,
         ext_out = null, hwa = null, flags = null, direction = null, last_dt = localtimestamp(0)
   where broken_id = a_broken_id;
  if not found then
    perform raise_application_error(-20625, 'Запись не найдена: она уже возвращена или удалена');
  end if;
end
$$;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Задания сервера', 'jt_codes', 'CEDB', 'Тарификация'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'jt_codes');

-- An operation on chosen unrated records (of the records' viewer): 'mark' and 'unmark' for the
-- next UNKNOWN run, 'mark_deleted' and 'unmark_deleted' for deletion, 'change' as the group
-- change (bvx_billing.unknown_group_op). The number of records changed; an id no longer there
-- changes nothing.
create or replace function bvx_billing.unknown_records_op(a_op varchar, a_unknown_ids bigint[],
                                                          a_call_type char default null,
                                                          a_change_flags boolean default false,
                                                          a_flags varchar default null)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n bigint;
begin
  if a_op is null or a_op not in ('mark', 'unmark', 'mark_deleted', 'unmark_deleted', 'change') then
    perform raise_application_error(-20628, 'Неизвестная операция ' || coalesce(a_op, ''));
  end if;
  perform bvx_rights.check('unknown_calls', case when a_op in ('mark_deleted', 'unmark_deleted') then 'D' else 'E' end);
  if a_op = 'change' and a_call_type is null and not coalesce(a_change_flags, false) then
    perform raise_application_error(-20626, 'Не выбрано, что изменить: флаги или тип направления');
  end if;
  if a_op = 'change' and a_call_type is not null
     and not exists (select 1 from brovix.call_types c where c.call_type = a_call_type) then
    perform raise_application_error(-20622, 'Неизвестный тип направления ' || a_call_type);
  end if;
  if a_op = 'change' and a_change_flags and length(a_flags) > 32 then
    perform raise_application_error(-20627, 'Флаги длиннее 32 знаков');
  end if;
  update brovix.unknown_calls u
     set is_marked = case a_op when 'mark' then 1 when 'unmark' then 0 when 'change' then 1 else u.is_marked end,
         is_deleted = case a_op when 'mark_deleted' then 1 when 'unmark_deleted' then 0 else u.is_deleted end,
         call_type = case when a_op = 'change' then coalesce(a_call_type, u.call_type) else u.call_type end,
         flags = case when a_op = 'change' and a_change_flags then nullif(btrim(a_flags), '') else u.flags end
   where u.unknown_id = any (a_unknown_ids);
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
revoke execute on function bvx_billing.unknown_records_op(varchar, bigint[], char, boolean, varchar) from public, brovix_staff;
grant execute on function bvx_billing.unknown_records_op(varchar, bigint[], char, boolean, varchar) to brovix_staff;

create or replace function bvx_billing.unknown_group_field(a_reason varchar)
returns varchar
language sql stable parallel safe
as $$
  select case when a_reason is null then 'reason'
              else coalesce((select r.group_field from brovix.unknown_reasons r where r.reason = a_reason), 'wire') end
$$;

-- An operation on one group of the list: 'mark' sends its records to the next UNKNOWN run,
-- 'unmark' takes them back, 'delete' deletes them (their files count them as deleted),
-- 'mark_deleted' and 'unmark_deleted' set and take back their mark for deletion,
-- 'call_type' sets their call type to a_call_type; 'change' sets the call type when a_call_type
-- is given and the flags (of an internet record: its hardware address as the user typed it) to
-- a_flags when a_change_flags, and sends the records to the next UNKNOWN run. The group is
-- matched exactly: a null value is a group of its own. When the group no longer holds a_expected
-- records (another user or a job changed it since it was shown) nothing is done and an error
-- says so.
drop function if exists bvx_billing.unknown_group_op(varchar, char, varchar, bigint, bigint, timestamp, timestamp,
                                                     boolean, text, bigint, char);
drop function if exists bvx_billing.unknown_group_op(varchar, char, varchar, bigint, bigint, timestamp, timestamp,
                                                     boolean, text, bigint, char, boolean, varchar);
create or replace function bvx_billing.unknown_group_op(a_op varchar, a_class char, a_reason varchar,
                                                        a_source_id bigint, a_mode bigint, a_d1 timestamp,
                                                        a_d2 timestamp, a_skip_zero boolean, a_group_value text,
                                                        a_expected bigint, a_call_type char default null,
                                                        a_change_flags boolean default false,
                                                        a_flags varchar default null,
                                                        a_deleted boolean default false)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_field varchar := bvx_billing.unknown_group_field(a_reason);
  v_n bigint;
  f bigint[];
  q bigint[];
  v_ids bigint[];
  v_dts timestamp[];
  v_files bigint[];
begin
  if a_op not in ('mark', 'unmark', 'delete', 'call_type', 'change', 'mark_deleted', 'unmark_deleted') then
    perform raise_application_error(-20621, 'Неизвестная операция ' || coalesce(a_op, ''));
  end if;
  perform bvx_rights.check('unknown_calls', case when a_op in ('delete', 'mark_deleted', 'unmark_deleted') then 'D'
                                                else 'E' end);
  if (a_op = 'call_type' or a_op = 'change' and a_call_type is not null)
     and not exists (select 1 from call_types c where c.call_type = a_call_type) then
    perform raise_application_error(-20622, 'Неизвестный тип направления ' || coalesce(a_call_type, ''));
  end if;
  if a_op = 'change' and a_call_type is null and not coalesce(a_change_flags, false) then
    perform raise_application_error(-20626, 'Не выбрано, что изменить: флаги или тип направления');
  end if;
  if a_op = 'change' and a_change_flags and length(a_flags) > 32 then
    perform raise_application_error(-20627, 'Флаги длиннее 32 знаков');
  end if;
  -- The group's records as arrays, not a temporary table: nothing the caller's session names.
  select array_agg(s.unknown_id), array_agg(s.call_dt), array_agg(s.file_id) into v_ids, v_dts, v_files
    from bvx_billing.unknown_scope(a_class, v_field, a_reason, a_source_id, a_mode, a_d1, a_d2, a_skip_zero,
                                   a_deleted) s
   where s.group_value is not distinct from a_group_value;
  v_n := coalesce(array_length(v_ids, 1), 0);
  if v_n <> coalesce(a_expected, -1) then
    perform raise_application_error(-20623,
      format('В группе %s записей вместо показанных %s: обновите список', v_n, coalesce(a_expected::text, '?')));
  end if;
  if a_op = 'mark' then
    update unknown_calls u set is_marked = 1 from unnest(v_ids, v_dts) g(unknown_id, call_dt)
     where u.unknown_id = g.unknown_id and u.call_dt = g.call_dt;
  elsif a_op = 'unmark' then
    update unknown_calls u set is_marked = 0 from unnest(v_ids, v_dts) g(unknown_id, call_dt)
     where u.unknown_id = g.unknown_id and u.call_dt = g.call_dt;
  elsif a_op = 'call_type' then
    update unknown_calls u set call_type = a_call_type from unnest(v_ids, v_dts) g(unknown_id, call_dt)
     where u.unknown_id = g.unknown_id and u.call_dt = g.call_dt;
  elsif a_op in ('mark_deleted', 'unmark_deleted') then
    update unknown_calls u set is_deleted = case a_op when 'mark_deleted' then 1 else 0 end from unnest(v_ids, v_dts) g(unknown_id, call_dt)
     where u.unknown_id = g.unknown_id and u.call_dt = g.call_dt;
  elsif a_op = 'change' then
    update unknown_calls u
       set call_type = coalesce(a_call_type, u.call_type),
           flags = case when a_change_flags then nullif(btrim(a_flags), '') else u.flags end,
           is_marked = 1
      from unnest(v_ids, v_dts) g(unknown_id, call_dt)
     where u.unknown_id = g.unknown_id and u.call_dt = g.call_dt;
  else
    delete from unknown_calls u using unnest(v_ids, v_dts) g(unknown_id, call_dt)
     where u.unknown_id = g.unknown_id and u.call_dt = g.call_dt;
  end if;
  get diagnostics v_n = row_count;
  if v_n <> a_expected then
    perform raise_application_error(-20623,
      format('В группе %s записей вместо показанных %s: обновите список', v_n, a_expected));
  end if;
  if a_op = 'delete' then
    select array_agg(x.file_id), array_agg(x.n) into f, q
      from (select g.file_id, count(*) as n from unnest(v_files) g(file_id) where g.file_id is not null group by 1) x;
    call bvx_billing.move_counts(f, array_fill('unknown'::text, array[coalesce(array_length(f, 1), 0)]),
                                 array_fill('deleted'::text, array[coalesce(array_length(f, 1), 0)]), q);
  end if;
  return v_n;
end
$$;
revoke execute on function bvx_billing.unknown_group_op(varchar, char, varchar, bigint, bigint, timestamp, timestamp,
                                                       boolean, text, bigint, char, boolean, varchar, boolean)
  from public, brovix_staff;
grant execute on function bvx_billing.unknown_group_op(varchar, char, varchar, bigint, bigint, timestamp, timestamp,
                                                     boolean, text, bigint, char, boolean, varchar, boolean)
  to brovix_staff;
