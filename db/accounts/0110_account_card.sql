-- The account card's default contract: the client's first contract that no balance account
-- names yet (the earliest begun, then the oldest), 0 when every contract has its account. Only
-- contracts still running on the day count: a closed one would take no new money.
create or replace function get_free_contract_for_client(a_client_id bigint)
returns bigint
language sql
stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce((
    select c.contract_id
      from client_contracts c
     where c.client_id = a_client_id
       and (c.end_dt is null or c.end_dt >= current_date)
       and not exists (select 1 from accounts a where a.contract_id = c.contract_id)
     order by c.begin_dt, c.contract_id
     limit 1), 0)
$$;


-- The account card's two switches.
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, v.value_type, '0', v.position, v.remark
  from (values ('bal_account_needs_contract', 'Балансовому счёту нужен договор', 'B', 2,
                'Дебетовый счёт без договора не сохраняется; новому счёту предлагается свободный договор клиента'),
               ('ask_dlt_srv_lnk_aft_chg_ac_cntr', 'Спрашивать об удалении привязок услуг при смене договора счёта', 'I', 3,
                '1: при смене договора балансового счёта предлагать удалить его старые привязки к услугам'))
       as v(code, name, value_type, position, remark)
  join parameter_categories c on c.code = 'ACCOUNTS'
on conflict (param_code) do nothing;
