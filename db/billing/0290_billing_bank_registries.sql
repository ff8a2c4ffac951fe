-- The service balance of an account: its services' charges not yet taken into a bill (negative).
create or replace function get_srv_balance_by_acc(a_account_id bigint)
returns numeric
language sql stable
as $$
  select -coalesce(sum(so.amount), 0)
    from accounts_services acs join soper so on so.service_id = acs.service_id
   where acs.account_id = a_account_id and so.bill_id is null
$$;
grant execute on function get_srv_balance_by_acc(bigint) to brovix_staff;

-- Registry 4.1: personal accounts (category S or none, with services) whose last journal and
-- service operations, or their opening, fall on or after a_from; and W accounts by their journal.
-- Last operations are aggregated once, not looked up per account.
create or replace function bvx_registries.reestr_4_1(a_from date)
returns table (account_id varchar, qty numeric, fio varchar, addres varchar)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with j as (select jo.account_id, max(jo.oper_dt) oper_dt from joper jo group by jo.account_id),
       s as (select ac.account_id, max(so.oper_dt) oper_dt
               from accounts_services ac join soper so on so.service_id = ac.service_id
              group by ac.account_id),
       sv as (select distinct ac.account_id from accounts_services ac)
  select a.remark::varchar, a.balance + round(coalesce(get_srv_balance_by_acc(a.account_id), 0), 2),
         c.name::varchar, conv_addr_str(get_client_param(c.client_id, 'A_SERVICE', 0), '{C},{S}{H},{O}')::varchar
    from accounts a join clients c on c.client_id = a.client_id
    join sv on sv.account_id = a.account_id
    left join j on j.account_id = a.account_id
    left join s on s.account_id = a.account_id
   where coalesce(a.account_cat, 'S') = 'S'
     and (a.remark like 'E0%' or a.remark like 'T0%' or a.remark like 'D0%')
     and date_trunc('day', coalesce(j.oper_dt, a.create_dt)) >= a_from
     and date_trunc('day', coalesce(s.oper_dt, a.create_dt)) >= a_from
  union all
  select a.remark::varchar, round(a.balance, 2), c.name::varchar,
         conv_addr_str(get_client_param(c.client_id, 'A_SERVICE', 0), '{C},{S}{H},{O}')::varchar
    from accounts a join clients c on c.client_id = a.client_id
    left join j on j.account_id = a.account_id
   where a.account_cat = 'W'
     and (a.remark like 'E0%' or a.remark like 'T0%' or a.remark like 'D0%')
     and date_trunc('day', coalesce(j.oper_dt, a.create_dt)) >= a_from
$$;

-- Registry 4.3: as 4.1 with the prefixes M0 (Latin and Cyrillic), a category S account taken when
-- either its journal or its service operations are recent enough; the debt as a positive amount.
create or replace function bvx_registries.reestr_4_3(a_from date)
returns table (fio varchar, addres varchar, account_id varchar, qty numeric)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with j as (select jo.account_id, max(jo.oper_dt) oper_dt from joper jo group by jo.account_id),
       s as (select ac.account_id, max(so.oper_dt) oper_dt
               from accounts_services ac join soper so on so.service_id = ac.service_id
              group by ac.account_id),
       sv as (select distinct ac.account_id from accounts_services ac)
  select * from (
    select c.name::varchar fio,
           bvx_fmt.address(conv_addr_str(get_client_param(c.client_id, 'A_SERVICE', 0), '{C}, {S}, {H}, {O}'))::varchar addres,
           a.remark::varchar account_id,
           -(round(a.balance, 2) + round(coalesce(get_srv_balance_by_acc(a.account_id), 0), 2)) qty
      from accounts a join clients c on c.client_id = a.client_id
      join sv on sv.account_id = a.account_id
      left join j on j.account_id = a.account_id
      left join s on s.account_id = a.account_id
     where coalesce(a.account_cat, 'S') = 'S'
       and (a.remark like 'E0%' or a.remark like 'T0%' or a.remark like 'D0%' or a.remark like 'М0%'
            or a.remark like 'M0%')
       and (date_trunc('day', coalesce(j.oper_dt, a.create_dt)) >= a_from
            or (s.account_id is not null and date_trunc('day', coalesce(s.oper_dt, a.create_dt)) >= a_from))
    union all
    select c.name::varchar,
           bvx_fmt.address(conv_addr_str(get_client_param(c.client_id, 'A_SERVICE', 0), '{C}, {S}, {H}, {O}'))::varchar,
           a.remark::varchar, -round(a.balance, 2)
      from accounts a join clients c on c.client_id = a.client_id
      left join j on j.account_id = a.account_id
     where a.account_cat = 'W'
       and (a.remark like 'E0%' or a.remark like 'T0%' or a.remark like 'D0%' or a.remark like 'М0%'
            or a.remark like 'M0%')
       and date_trunc('day', coalesce(j.oper_dt, a.create_dt)) >= a_from) r
  order by r.fio
$$;

grant execute on function bvx_registries.reestr_4_1(date), bvx_registries.reestr_4_3(date),
                          bvx_registries.last_export(varchar) to brovix_staff;
