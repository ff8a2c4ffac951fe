-- Locking of services, resources and service groups in bulk. The screens list the objects in
-- services_open_close_tmp, wires_open_close_tmp or service_group_open_close_tmp; the procedure
-- creates, deletes or ends the lock periods of each and writes its result into the row
-- (processed 1; result 1 done, 0 refused with err_msg). A group's lock is the lock of its
-- services and resources, its sub-groups' (by the inner parent) included; the groups whose agent
-- parent it is are other clients' groups and stay as they are.

-- Lock types whose period is kept in whole hours or minutes, and the automatic lock at a debt.
insert into lock_types (code, name, description, is_auto, object_type) values
  ('hours', 'Почасовая блокировка', 'Период блокировки в целых часах', 0, 'S'),
  ('minutes', 'Поминутная блокировка', 'Период блокировки в целых минутах', 0, 'S'),
  ('debt', 'Блокировка за долг', 'Ставится автоматически при долге', 1, null)
on conflict do nothing;

create schema if not exists bvx_lock_srv_wires authorization brovix_owner;
grant usage on schema bvx_lock_srv_wires to brovix_staff;

-- One object: 's' a service, 'w' a resource. Returns null when done, else the reason.
create or replace function bvx_lock_srv_wires.lock_one(a_kind char, a_id bigint, a_lock_act bigint,
                                                       a_begin_dt timestamp, a_end_dt timestamp,
                                                       a_remark varchar, a_is_charge bigint,
                                                       a_lock_type varchar, a_chg_remark boolean)
returns varchar
language plpgsql
as $$
declare
  v_far constant timestamp := timestamp '3000-01-01';
  v_me bigint := bvx_current_personal_id();
  v_obj char(1);
  v_n bigint;
begin
  if a_lock_act = 0 then
    select object_type into v_obj from lock_types where code = a_lock_type;
    if not found then
      return 'Неизвестный тип блокировки ' || coalesce(a_lock_type, '');
    end if;
    if v_obj is not null and v_obj <> upper(a_kind) then
      return 'Тип блокировки не подходит для объекта';
    end if;
    if a_end_dt is not null and a_end_dt < a_begin_dt then
      return 'Окончание блокировки раньше ее начала';
    end if;
  end if;
  if a_kind = 's' then
    if a_lock_act = 0 then
      if exists (select 1 from locked_services l
                  where l.service_id = a_id and l.begin_dt <= coalesce(a_end_dt, v_far)
                    and coalesce(l.end_dt, v_far) >= a_begin_dt) then
        return 'Период пересекается с другой блокировкой услуги';
      end if;
      insert into locked_services (service_id, begin_dt, end_dt, remark, lock_type, owner)
      values (a_id, a_begin_dt, a_end_dt, a_remark, a_lock_type, v_me);
    elsif a_lock_act = 1 then
      delete from locked_services l
       where l.service_id = a_id and l.begin_dt <= coalesce(a_end_dt, v_far)
         and coalesce(l.end_dt, v_far) >= coalesce(a_begin_dt, timestamp '1900-01-01');
      get diagnostics v_n = row_count;
      if v_n = 0 then
        return 'Нет блокировок в периоде';
      end if;
    else
      update locked_services l
         set end_dt = a_end_dt, changed = localtimestamp(0), changer = v_me,
             remark = case when a_chg_remark and a_remark is not null then a_remark else l.remark end
       where l.service_id = a_id and l.begin_dt <= a_end_dt and coalesce(l.end_dt, v_far) > a_end_dt;
      get diagnostics v_n = row_count;
      if v_n = 0 then
        return 'Услуга не заблокирована';
      end if;
    end if;
  else
    if a_lock_act = 0 then
      if exists (select 1 from locked_client_wires l
                  where l.wire_id = a_id and l.begin_dt <= coalesce(a_end_dt, v_far)
                    and coalesce(l.end_dt, v_far) >= a_begin_dt) then
        return 'Период пересекается с другой блокировкой ресурса';
      end if;
      insert into locked_client_wires (wire_id, begin_dt, end_dt, remark, lock_type, is_charge, owner)
      values (a_id, a_begin_dt, a_end_dt, a_remark, a_lock_type, coalesce(a_is_charge, 0), v_me);
    elsif a_lock_act = 1 then
      delete from locked_client_wires l
       where l.wire_id = a_id and l.begin_dt <= coalesce(a_end_dt, v_far)
         and coalesce(l.end_dt, v_far) >= coalesce(a_begin_dt, timestamp '1900-01-01');
      get diagnostics v_n = row_count;
      if v_n = 0 then
        return 'Нет блокировок в периоде';
      end if;
    else
      update locked_client_wires l
         set end_dt = a_end_dt, changed = localtimestamp(0), changer = v_me,
             remark = case when a_chg_remark and a_remark is not null then a_remark else l.remark end
       where l.wire_id = a_id and l.begin_dt <= a_end_dt and coalesce(l.end_dt, v_far) > a_end_dt;
      get diagnostics v_n = row_count;
      if v_n = 0 then
        return 'Ресурс не заблокирован';
      end if;
    end if;
  end if;
  return null;
end
$$;

-- a_lock_trg: 0 services, 1 resources, 2 service groups; a_lock_act: 0 create, 1 delete the
-- locks that meet the period, 2 end the locks that hold at a_end_dt.
create or replace procedure bvx_lock_srv_wires.lock_srv_wires(a_lock_trg bigint, a_lock_act bigint default 0,
                                                              a_begin_dt timestamp default localtimestamp(0),
                                                              a_end_dt timestamp default null,
                                                              a_remark varchar default null,
                                                              a_is_charge varchar default null,
                                                              a_lock_type varchar default 'default',
                                                              a_chg_remark boolean default false)
language plpgsql
as $$
declare
  r record;
  o record;
  v_err varchar;
  v_errs varchar;
  v_charge bigint := case a_is_charge when '1' then 1 when '0' then 0 end;
  v_type varchar := coalesce(nullif(a_lock_type, ''), 'default');
begin
  if a_lock_act not in (0, 1, 2) then
    perform raise_application_error(-20350, 'Неизвестное действие блокировки ' || a_lock_act);
  end if;
  if a_lock_act = 2 and a_end_dt is null then
    perform raise_application_error(-20351, 'Введите время окончания блокировки.');
  end if;
  if a_lock_act = 0 and a_begin_dt is null then
    perform raise_application_error(-20352, 'Введите начало блокировки.');
  end if;
  if a_lock_trg = 0 then
    for r in select service_id from services_open_close_tmp loop
      v_err := bvx_lock_srv_wires.lock_one('s', r.service_id, a_lock_act, a_begin_dt, a_end_dt,
                                           a_remark, null, v_type, a_chg_remark);
      update services_open_close_tmp set processed = 1, result = case when v_err is null then 1 else 0 end,
                                         err_msg = v_err
       where service_id = r.service_id;
    end loop;
  elsif a_lock_trg = 1 then
    for r in select wire_id from wires_open_close_tmp loop
      v_err := bvx_lock_srv_wires.lock_one('w', r.wire_id, a_lock_act, a_begin_dt, a_end_dt,
                                           a_remark, v_charge, v_type, a_chg_remark);
      update wires_open_close_tmp set processed = 1, result = case when v_err is null then 1 else 0 end,
                                      err_msg = v_err
       where wire_id = r.wire_id;
    end loop;
  elsif a_lock_trg = 2 then
    for r in select service_group_id from service_group_open_close_tmp loop
      v_errs := null;
      for o in
        with recursive g(id) as (
          select r.service_group_id
          union all
          select sg.service_group_id from service_groups sg join g on sg.inner_par_service_group_id = g.id
        ) cycle id set is_cycle using path
        select 's'::char as kind, s.service_id as id from services s
         where s.service_group_id in (select id from g where not is_cycle)
        union all
        select 'w'::char, w.wire_id from client_wires w where w.service_group_id in (select id from g where not is_cycle)
      loop
        -- A type meant for one kind of object applies to the objects of that kind only.
        if a_lock_act = 0 and exists (select 1 from lock_types t where t.code = v_type
                                        and t.object_type is not null and t.object_type <> upper(o.kind)) then
          continue;
        end if;
        v_err := bvx_lock_srv_wires.lock_one(o.kind, o.id, a_lock_act, a_begin_dt, a_end_dt,
                                             a_remark, v_charge, v_type, a_chg_remark);
        -- Objects without a lock to end or delete are no failure of the group.
        if v_err is not null and a_lock_act = 0 then
          v_errs := left(coalesce(v_errs || '; ', '') || v_err, 4000);
        end if;
      end loop;
      update service_group_open_close_tmp set processed = 1, result = case when v_errs is null then 1 else 0 end,
                                              err_msg = v_errs
       where service_group_id = r.service_group_id;
    end loop;
  else
    perform raise_application_error(-20353, 'Неизвестный объект блокировки ' || a_lock_trg);
  end if;
end
$$;
