-- The services an account pays for, set from the account's side: a new link comes after the
-- service's other payers (priority max + 1), so that no two accounts share a service's priority;
-- a dropped link closes the gap in the service's order.
create or replace procedure bvx_acc.link_account_services(a_account_id bigint, a_service_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_client bigint;
  v_service bigint;
begin
  perform bvx_rights.check('link_account', 'E');
  select client_id into v_client from accounts where account_id = a_account_id for update;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_account_id));
  end if;
  if exists (select 1 from services s
               join service_groups g on g.service_group_id = s.service_group_id
               join client_contracts c on c.contract_id = g.contract_id
              where s.service_id = any(coalesce(a_service_ids, '{}')) and c.client_id <> v_client) then
    perform raise_application_error(-20511, 'Услуга принадлежит другому клиенту');
  end if;
  for v_service in
    select service_id from accounts_services
     where account_id = a_account_id and service_id <> all(coalesce(a_service_ids, '{}'))
     order by service_id
  loop
    perform 1 from services where service_id = v_service for update;
    delete from accounts_services where account_id = a_account_id and service_id = v_service;
    update accounts_services s set priority = r.n
      from (select account_id, row_number() over (order by priority, account_id) n
              from accounts_services where service_id = v_service) r
     where s.service_id = v_service and s.account_id = r.account_id and s.priority <> r.n;
  end loop;
  for v_service in
    select u.id from unnest(coalesce(a_service_ids, '{}')) u(id)
     where not exists (select 1 from accounts_services l where l.service_id = u.id and l.account_id = a_account_id)
     order by u.id
  loop
    perform 1 from services where service_id = v_service for update;
    insert into accounts_services (service_id, account_id, priority)
    select v_service, a_account_id, coalesce(max(priority), 0) + 1 from accounts_services where service_id = v_service;
  end loop;
end
$$;
