-- The rest of the VoIP subscriber life cycle: a city or 8800 number given to a subscriber (with
-- the connection charge or without it), the services of the subscribers, and the final deletion
-- of a deleted client. None of the routines commits: the caller's unit does.

alter table zntrs_deleted_clients add column if not exists final_dt timestamp(0);

-- Final deletion is a right of its own.
update app_sec_objects set verbs = 'ED'
 where application_id is null and obj_code = 'zntrs_clients' and verbs not like '%D%';

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select '49.ZNTRS_ADD_WIRE_CHARGE', c.param_category_id, 'Плата за подключение номера', 'C', '0', 55,
       'Разовое списание с лицевого счёта абонента при подключении городского или 8800 номера'
  from parameter_categories c where c.code = 'SYSTEM'
on conflict (param_code) do nothing;

-- The city and 8800 numbers that are free now (not in a group, not in quarantine, not ended).
create or replace view zntrs_avail_wires as
select cw.wire_id, cw.name as wire_name, cw.wire_type, wt.name as wire_type_name, cw.wire_subtype_id,
       ws.code as wire_subtype_code, ws.name as wire_subtype_name, cw.begin_dt, cw.end_dt
  from client_wires cw
  join wire_types wt on wt.wire_type = cw.wire_type
  join wire_subtypes ws on ws.wire_subtype_id = cw.wire_subtype_id
 where ws.code in ('CITYPHONE', 'FREEPHONE')
   and cw.service_group_id is null and cw.reserved_client_id is null
   and coalesce(cw.hidden_until, '-infinity') <= localtimestamp(0)
   and (cw.end_dt is null or cw.end_dt > localtimestamp(0));

-- The services of the clients' service groups with the tariff plan in force now (the plan of the
-- service, else its plan group's current plan).
create or replace view zntrs_client_services as
select cc.client_id, c.name as client_name, cc.contract_id, cc.ident as contract_name, s.service_group_id,
       sg.name as service_group_name, s.service_id, s.service_type_id, st.name as service_type_name, s.begin_dt,
       s.end_dt, s.is_active, s.remark, a.balance as qty_sum, s.currency, s.qty, s.price_cft,
       tp.name as tariff_plan_name, zs.locked_from_dt,
       (select count(*) from client_wires w
         where w.service_group_id = s.service_group_id and w.begin_dt <= localtimestamp(0)
           and (w.end_dt is null or w.end_dt > localtimestamp(0))) as wires_count
  from services s
  join service_types st on st.service_type_id = s.service_type_id
  join service_groups sg on sg.service_group_id = s.service_group_id
  join client_contracts cc on cc.contract_id = sg.contract_id
  join clients c on c.client_id = cc.client_id
  left join zntrs_subscribers zs on zs.client_id = c.client_id
  left join lateral (select x.balance from accounts x where x.client_id = c.client_id
                      order by x.account_id limit 1) a on true
  left join lateral (select p.name from tariff_plans p
                      where p.tariff_plan_id = coalesce(nullif(s.subtable_id, 0),
                              (select g.tariff_plan_id from tariff_groups g
                                where g.tariff_plan_group_id = s.table_id and g.begin_dt <= localtimestamp(0)
                                  and (g.end_dt is null or g.end_dt > localtimestamp(0))
                                order by g.begin_dt desc, g.tariff_plan_id limit 1))) tp on true;

-- Gives a free city or 8800 number to a live subscriber's service group from now on; unless
-- skipped, the connection charge of "49.ZNTRS_ADD_WIRE_CHARGE" is taken from the subscriber's
-- account.
create or replace procedure zntrs_add_client_wire(a_service_group_id bigint, a_wire_id bigint,
                                                  a_skip_charge_for_add bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_client bigint;
  v_name varchar;
  v_charge numeric;
  v_account bigint;
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  select cc.client_id into v_client
    from service_groups sg
    join client_contracts cc on cc.contract_id = sg.contract_id
    join zntrs_subscribers s on s.client_id = cc.client_id and s.is_abonent = 1
   where sg.service_group_id = a_service_group_id
     and not exists (select 1 from zntrs_deleted_clients d where d.client_id = cc.client_id);
  if v_client is null then
    perform raise_application_error(-20994, 'Группа услуг не принадлежит действующему абоненту');
  end if;
  -- Locked, so that a number chosen twice at once goes to one subscriber only.
  perform 1 from client_wires where wire_id = a_wire_id for update;
  select v.wire_name into v_name from zntrs_avail_wires v where v.wire_id = a_wire_id;
  if v_name is null then
    perform raise_application_error(-20995, 'Номер уже недоступен для подключения');
  end if;
  perform trans_client_wire_from_free(a_wire_id, a_service_group_id, localtimestamp(0), null, null, false);
  if coalesce(a_skip_charge_for_add, 0) = 0 then
    v_charge := coalesce(nullif(btrim(bvx_wire_global_param('49.ZNTRS_ADD_WIRE_CHARGE')), ''), '0')::numeric;
    if v_charge > 0 then
      select a.account_id into v_account from accounts a where a.client_id = v_client order by a.account_id limit 1
         for update;
      if v_account is null then
        perform raise_application_error(-20996, 'У абонента нет лицевого счёта для платы за подключение');
      end if;
      perform bvx_acc.book(v_account, 'O', 'r', -v_charge, localtimestamp(0), 'Плата за подключение номера ' || v_name);
    end if;
  end if;
end
$$;

-- Deletes a deleted client for good: its logins are freed at once, its quarantine ends and it
-- can no longer be restored; the client and its history stay. Without a_force a client still in
-- quarantine is refused.
create or replace procedure zntrs_delete_client(a_client_id bigint, a_force bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  d zntrs_deleted_clients;
begin
  perform bvx_rights.check('zntrs_clients', 'D');
  select * into d from zntrs_deleted_clients where client_id = a_client_id for update;
  if not found or d.final_dt is not null then
    perform raise_application_error(-20997, 'Клиент ' || coalesce(a_client_id::text, 'null')
                                            || ' не удалён или уже удалён окончательно');
  end if;
  if coalesce(a_force, 0) = 0 and d.quarantine_till > localtimestamp(0) then
    perform raise_application_error(-20998, 'Клиент в карантине до ' || to_char(d.quarantine_till, 'DD.MM.YYYY'));
  end if;
  delete from www_users where client_id = a_client_id;
  update zntrs_deleted_clients
     set final_dt = localtimestamp(0), quarantine_till = greatest(delete_dt, least(quarantine_till, localtimestamp(0)))
   where client_id = a_client_id;
end
$$;

-- A finally deleted client is not restored.
create or replace procedure zntrs_restore_client(a_client_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('zntrs_web_logins', 'E');
  delete from zntrs_deleted_clients where client_id = a_client_id and final_dt is null;
  if not found then
    perform raise_application_error(-20989, 'Клиент ' || a_client_id || ' не удалён');
  end if;
end
$$;
