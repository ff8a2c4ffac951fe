-- Writing a protocol with its fields, and the archive of rated calls.

-- The fields of a protocol as the editor sends them: [{"field", "col", "start", "len"}, ...].
create or replace function bvx_billing.protocol_field_rows(a_fields jsonb)
returns table (field_code varchar, col_no integer, start_pos integer, len integer)
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
  select f ->> 'field', (f ->> 'col')::integer, (f ->> 'start')::integer, (f ->> 'len')::integer
    from jsonb_array_elements(coalesce(a_fields, '[]')) f
$$;
revoke execute on function bvx_billing.protocol_field_rows(jsonb) from public, brovix_staff;

-- Saves protocol a_protocol (new or changed) with the fields it reads, as one unit: a_fields is a
-- JSON array of {"field": "wire", "col": 1} (delimited) or {"field": ..., "start": 1, "len": 10}
-- (fixed width); the fields given replace the protocol's. A protocol offers at least one type of
-- resource, of its service class, and reads the resource, the time and the value. Audited.
create or replace procedure bvx_billing.save_protocol(a_protocol varchar, a_name varchar, a_service_class varchar,
                                                      a_wire_types varchar, a_file_format varchar,
                                                      a_delimiter varchar, a_skip_lines bigint, a_fields jsonb)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_class_types varchar;
  v_bad text;
begin
  perform bvx_rights.check('protocols', 'E');
  if coalesce(length(btrim(a_protocol)), 0) <> 1 or coalesce(btrim(a_name), '') = '' then
    perform raise_application_error(-20570, 'Укажите код протокола (одна буква) и его название');
  end if;
  select c.wire_types into v_class_types from service_classes c where c.service_class = a_service_class;
  if not found then
    perform raise_application_error(-20571, 'Неизвестный класс услуг ' || coalesce(a_service_class, ''));
  end if;
  if coalesce(btrim(a_wire_types), '') = '' then
    perform raise_application_error(-20572, 'Отметьте хотя бы один тип ресурсов протокола');
  end if;
  select string_agg(t, '') into v_bad
    from regexp_split_to_table(a_wire_types, '') t where position(t in coalesce(v_class_types, '')) = 0;
  if v_bad is not null then
    perform raise_application_error(-20573, 'Типы ресурсов ' || v_bad || ' не относятся к классу услуг');
  end if;
  if coalesce(a_file_format, '') not in ('D', 'F') or (a_file_format = 'D' and coalesce(a_delimiter, '') = '')
     or coalesce(a_skip_lines, 0) < 0 then
    perform raise_application_error(-20574, 'Укажите формат файла: разделитель или фиксированные позиции');
  end if;

  select string_agg(x, ', ') into v_bad
    from (select m.x from unnest(array['wire', 'call_dt', 'value']) m(x)
           where not exists (select 1 from bvx_billing.protocol_field_rows(a_fields) f
                              where f.field_code = m.x
                                and case when a_file_format = 'D' then f.col_no > 0
                                         else f.start_pos > 0 and f.len > 0 end)) y;
  if v_bad is not null then
    perform raise_application_error(-20575, 'Не описаны поля протокола: ' || v_bad);
  end if;

  insert into protocols (protocol, name, service_class, wire_types, file_format, delimiter, skip_lines)
  values (a_protocol, a_name, a_service_class, a_wire_types, a_file_format, coalesce(a_delimiter, ';'),
          coalesce(a_skip_lines, 0))
  on conflict (protocol) do update
     set name = excluded.name, service_class = excluded.service_class, wire_types = excluded.wire_types,
         file_format = excluded.file_format, delimiter = excluded.delimiter, skip_lines = excluded.skip_lines;
  delete from protocol_fields where protocol = a_protocol;
  insert into protocol_fields (protocol, field_code, col_no, start_pos, len)
  select a_protocol, f.field_code,
         case when a_file_format = 'D' then f.col_no end,
         case when a_file_format = 'F' then f.start_pos end,
         case when a_file_format = 'F' then f.len end
    from bvx_billing.protocol_field_rows(a_fields) f;
  call write_event_log('bvx_billing', 2, 'PROTOCOL',
                       format('Протокол %s (%s): класс %s, ресурсы %s, формат %s, поля %s', a_protocol, a_name,
                              a_service_class, a_wire_types, a_file_format, coalesce(a_fields::text, '[]')));
end
$$;

-- Archived calls: months of billing_calls move here whole.
create table if not exists billing_calls_arc (like billing_calls including defaults) partition by range (call_dt);
create table if not exists billing_calls_arc_default partition of billing_calls_arc default;
create index if not exists billing_calls_arc_srv_dt_ix on billing_calls_arc (service_id, call_dt);
create index if not exists billing_calls_arc_file_ix on billing_calls_arc (file_id);

-- Moves the rated calls before the month of a_before into the archive: a month partition moves
-- whole, the calls of the default partition move row by row; the counts moved are checked
-- against those taken. The calls leave the job queues. Returns the number moved.
create or replace function bvx_billing.archive_calls(a_before timestamp)
returns bigint
language plpgsql
as $$
declare
  v_bound timestamp := date_trunc('month', a_before);
  p record;
  k record;
  v_taken bigint := 0;
  v_moved bigint := 0;
  v_n bigint;
begin
  if a_before is null then
    perform raise_application_error(-20576, 'Укажите дату архивирования');
  end if;
  perform pg_advisory_xact_lock(hashtext('bvx_billing.ensure_months'));
  select count(*) into v_taken from brovix.billing_calls where call_dt < v_bound;
  select count(*) into v_n from brovix.billing_calls_arc;
  delete from brovix.jt_rebill_calls where call_dt < v_bound;
  delete from brovix.jt_del_calls where call_dt < v_bound;
  for p in select c.relname, substr(c.relname, length('billing_calls_p') + 1) as ym
             from pg_inherits i join pg_class c on c.oid = i.inhrelid
            where i.inhparent = 'brovix.billing_calls'::regclass and c.relname ~ '^billing_calls_p\d{6}$'
              and to_timestamp(substr(c.relname, length('billing_calls_p') + 1), 'YYYYMM') < v_bound
            order by c.relname loop
    if to_regclass('brovix.billing_calls_arc_p' || p.ym) is null then
      execute format('alter table brovix.billing_calls detach partition brovix.%I', p.relname);
      execute format('alter table brovix.%I rename to %I', p.relname, 'billing_calls_arc_p' || p.ym);
      -- The month brings the checks of the calls under the calls' names; the archive has the same
      -- checks under its own, which an attach matches by name.
      for k in select m.conname as month_name, c.conname as arc_name
                 from pg_constraint c
                 join pg_constraint m on m.conrelid = ('brovix.billing_calls_arc_p' || p.ym)::regclass
                                     and m.contype = 'c'
                                     and m.conname = 'billing_calls_' || substr(c.conname, length('billing_calls_arc_') + 1)
                                     and pg_get_constraintdef(m.oid) = pg_get_constraintdef(c.oid)
                where c.conrelid = 'brovix.billing_calls_arc'::regclass and c.contype = 'c'
                  and c.conname like 'billing\_calls\_arc\_%'
                  and not exists (select 1 from pg_constraint x
                                   where x.conrelid = ('brovix.billing_calls_arc_p' || p.ym)::regclass
                                     and x.conname = c.conname)
                order by c.conname loop
        execute format('alter table brovix.%I rename constraint %I to %I', 'billing_calls_arc_p' || p.ym,
                       k.month_name, k.arc_name);
      end loop;
      execute format('alter table brovix.billing_calls_arc attach partition brovix.%I for values from (%L) to (%L)',
                     'billing_calls_arc_p' || p.ym, to_timestamp(p.ym, 'YYYYMM')::timestamp,
                     to_timestamp(p.ym, 'YYYYMM')::timestamp + interval '1 month');
    else
      execute format('with moved as (delete from brovix.%I returning *) insert into brovix.billing_calls_arc '
                     'select * from moved', p.relname);
    end if;
  end loop;
  with moved as (delete from brovix.billing_calls_default where call_dt < v_bound returning *)
  insert into brovix.billing_calls_arc select * from moved;
  select count(*) - v_n into v_moved from brovix.billing_calls_arc;
  if v_moved <> v_taken or exists (select 1 from brovix.billing_calls where call_dt < v_bound) then
    perform raise_application_error(-20577,
      format('Архивирование не сошлось: взято %s, перенесено %s', v_taken, v_moved));
  end if;
  return v_moved;
end
$$;
revoke execute on function bvx_billing.archive_calls(timestamp) from public, brovix_staff;

-- ARC_CALL: the date of the extra argument ("YYYY-MM-DD"), else the latest queued date; the
-- queued dates up to it leave the queue with the archived calls.
create or replace procedure bvx_billing.job_arc_call(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  v_date date;
begin
  if nullif(btrim(coalesce(a_aux_args, '')), '') is null then
    perform 1 from brovix.jt_arc_calls for update;
    select max(call_dt) into v_date from brovix.jt_arc_calls;
    if v_date is null then
      call bvx_billing.job_counts('ARC_CALL', a_company_id, 0);
      return;
    end if;
  elsif a_aux_args ~ '^\s*\d{4}-\d{2}-\d{2}\s*$' then
    v_date := btrim(a_aux_args)::date;
  else
    perform raise_application_error(-20578, 'Дата архивирования указана неверно: ' || coalesce(a_aux_args, ''));
  end if;
  call bvx_billing.job_counts('ARC_CALL', a_company_id, bvx_billing.archive_calls(v_date));
  delete from brovix.jt_arc_calls where call_dt <= v_date;
end
$$;

insert into jt_codes (jt_code, name, table_name, remark, run_wo_task)
values ('ARC_CALL', 'Архивирование звонков', 'billing_calls', 'Перенос звонков прошлых месяцев в архив', 1)
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('ARC_CALL', 'bvx_billing.job_arc_call')
on conflict (jt_code) do update set routine_name = excluded.routine_name;
