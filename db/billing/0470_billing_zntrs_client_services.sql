-- The services of the clients' service groups with the tariff plan in force now (the plan of the
-- service, else its plan group's current plan), the price of the service and that price times the
-- group's resources in force.
create or replace view zntrs_client_services as
select cc.client_id, c.name as client_name, cc.contract_id, cc.ident as contract_name, s.service_group_id,
       sg.name as service_group_name, s.service_id, s.service_type_id, st.name as service_type_name, s.begin_dt,
       s.end_dt, s.is_active, s.remark, a.balance as qty_sum, s.currency, s.qty, s.price_cft,
       tp.name as tariff_plan_name, zs.locked_from_dt,
       (select count(*) from client_wires w
         where w.service_group_id = s.service_group_id and w.begin_dt <= localtimestamp(0)
           and (w.end_dt is null or w.end_dt > localtimestamp(0))) as wires_count,
       pr.s_cost, pr.s_cost * (select count(*) from client_wires w
         where w.service_group_id = s.service_group_id and w.begin_dt <= localtimestamp(0)
           and (w.end_dt is null or w.end_dt > localtimestamp(0))) as w_cost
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
                                order by g.begin_dt desc, g.tariff_plan_id limit 1))) tp on true
  -- The monthly price of the service now, as the periodic charge takes it.
  left join lateral (select bvx_periodic.service_price(s.service_id, localtimestamp(0)) as s_cost) pr on true;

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

-- One row per service group of a contract of a client; deleted clients only when asked for, so
-- that no session-wide switch decides what other windows see. The web login and the SIP account
-- are the group's first ones; the call dates come from the rated calls of the group's services.
-- No CTE, so that the planner can flatten the function into the caller's query and join a
-- filter's set (the debtors) before the per-group lookups.
-- The view over it (db/999zx) is made again when that file is re-run.
drop function if exists zntrs_clients_rows(bigint) cascade;
create or replace function zntrs_clients_rows(a_show_deleted bigint)
returns table (is_service_client smallint, is_oper_client smallint, is_abonent smallint, client_id bigint,
               payment_scheme_id bigint, payment_scheme_name varchar, next_payment_scheme_id bigint,
               next_payment_scheme_name varchar, next_payment_scheme_dt timestamp, client_name varchar, fio varchar,
               is_physical smallint, is_legal smallint, is_activated smallint, contract_id bigint, contract_name varchar,
               contract_begin_dt timestamp, service_group_id bigint, service_group_name varchar, www_user_id bigint,
               login varchar, mail varchar, sip_wire_id bigint, sip_id varchar, account_id bigint, account_name varchar,
               currency varchar, balance numeric, min_allowed_payment_sum numeric, max_allowed_payment_sum numeric,
               qty_limit numeric, can_be_deleted_dt timestamp, locked_from_dt timestamp, last_activity_dt timestamp,
               last_visit_dt timestamp, last_wire_lock_chng_dt timestamp, last_payment_dt timestamp,
               last_one_charge_dt timestamp, last_any_call_dt timestamp, last_in_call_dt timestamp,
               last_in_8800_call_dt timestamp, last_local_call_dt timestamp, last_out_call_dt timestamp,
               last_out_free_call_dt timestamp, nt_will_be_deleted_chk smallint, nt_will_be_deleted_dt timestamp,
               marked_for_delete_dt timestamp, nt_has_been_deleted_chk smallint, nt_has_been_deleted_dt timestamp,
               deleted_dt timestamp, delete_error varchar, delete_dt timestamp, changer_name varchar)
language sql stable
as $$
  select case when c.client_id = p.service_client_id then 1 else 0 end::smallint,
         case when exists (select 1 from operators o where o.client_id = c.client_id) then 1 else 0 end::smallint,
         coalesce(s.is_abonent, 0)::smallint, c.client_id,
         s.payment_scheme_id,
         (case s.payment_scheme_id when 1 then 'Предоплата' when 2 then 'Постоплата' end)::varchar,
         s.next_payment_scheme_id,
         (case s.next_payment_scheme_id when 1 then 'Предоплата' when 2 then 'Постоплата' end)::varchar,
         s.next_payment_scheme_dt, c.name, u.fio,
         case when c.physical = 1 then 1 else 0 end::smallint, case when c.physical = 0 then 1 else 0 end::smallint,
         coalesce(s.is_activated, 0)::smallint, cc.contract_id, cc.ident, cc.begin_dt,
         sg.service_group_id, sg.name, u.www_user_id, u.login, u.mail, sw.wire_id, sw.name,
         a.account_id, a.name, a.currency, a.balance, s.min_allowed_payment_sum, s.max_allowed_payment_sum,
         case when a.account_id is not null
              then zntrs_account_qty_limit(a.account_id, s.payment_scheme_id, localtimestamp(0)) end,
         s.can_be_deleted_dt, s.locked_from_dt, s.last_activity_dt,
         (select max(v.visit_dt) from www_users v where v.service_group_id = sg.service_group_id),
         (select max(coalesce(l.changed, l.create_dt, l.begin_dt))
            from client_wires w join locked_client_wires l on l.wire_id = w.wire_id
           where w.service_group_id = sg.service_group_id),
         (select max(j.oper_dt) from joper j where j.account_id = a.account_id and j.oper_type in ('P', 'I')),
         (select max(j.oper_dt) from joper j where j.account_id = a.account_id and j.oper_type = 'O' and j.bill_id is null),
         k.any_dt, k.in_dt, k.in_8800_dt, k.local_dt, k.out_dt, k.out_free_dt,
         coalesce(s.nt_will_be_deleted_chk, 0)::smallint, s.nt_will_be_deleted_dt,
         s.nt_will_be_deleted_dt + make_interval(days => p.warn_days),
         coalesce(s.nt_has_been_deleted_chk, 0)::smallint, s.nt_has_been_deleted_dt, s.nt_has_been_deleted_dt,
         (select n.error_msg from zntrs_client_notices n where n.client_id = c.client_id and n.kind = 'HBD'
           order by n.notice_id desc limit 1),
         d.delete_dt,
         (select nullif(btrim(coalesce(pr.last_name, '') || ' ' || coalesce(pr.first_name, '')), '')
            from personal pr where pr.personal_id = c.changer)::varchar
    from (select nullif(btrim(get_global_param('49.SERVICE_CLIENT_ID')), '')::bigint as service_client_id,
                 coalesce(nullif(btrim(bvx_wire_global_param('49.ZNTRS_DELETE_AFTER_WARN_DAYS')), '')::int, 30) as warn_days) p
   cross join clients c
    join client_contracts cc on cc.client_id = c.client_id
    join service_groups sg on sg.contract_id = cc.contract_id
    left join zntrs_subscribers s on s.client_id = c.client_id
    left join zntrs_deleted_clients d on d.client_id = c.client_id
    left join lateral (select x.www_user_id, x.login, x.mail, x.fio from www_users x
                        where x.service_group_id = sg.service_group_id order by x.www_user_id limit 1) u on true
    left join lateral (select w.wire_id, w.name from client_wires w
                        where w.service_group_id = sg.service_group_id and w.wire_type = 'B'
                        order by w.begin_dt, w.wire_id limit 1) sw on true
    left join lateral (select x.account_id, x.name, x.currency, x.balance from accounts x where x.client_id = c.client_id
                        order by x.account_id limit 1) a on true
    left join lateral (
      select max(b.call_dt) as any_dt,
             max(b.call_dt) filter (where ct.direction = 'I') as in_dt,
             max(b.call_dt) filter (where ct.direction = 'I' and fw.code = 'FREEPHONE') as in_8800_dt,
             max(b.call_dt) filter (where ct.direction = 'O' and exists (select 1 from client_wires ow where ow.name = b.phone))
               as local_dt,
             max(b.call_dt) filter (where ct.direction = 'O') as out_dt,
             max(b.call_dt) filter (where ct.direction = 'O' and coalesce(b.cost, 0) = 0) as out_free_dt
        from services v
        join billing_calls b on b.service_id = v.service_id
        left join call_types ct on ct.service_class = b.service_class and ct.call_type = b.call_type
        left join lateral (select ws.code from client_wires bw join wire_subtypes ws on ws.wire_subtype_id = bw.wire_subtype_id
                            where bw.wire_id = b.wire_id) fw on true
       where v.service_group_id = sg.service_group_id) k on true
   where coalesce(a_show_deleted, 0) = 1 or d.client_id is null
$$;
