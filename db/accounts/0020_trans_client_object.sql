-- Hands a contract (a_obj_type 2) or a balance account (3) of a client over to another client.
-- A contract goes with its additional agreements; with "ta" in a_options the balance accounts of
-- the contract and of its agreements go along, otherwise they stay with the old client and lose
-- the contract link. Nothing is left charged to another client's account: the groups, services
-- and resources that move lose their links to accounts that are not the new client's, and an
-- account that would move while something staying is charged to it refuses the move.
-- Payment documents and payments follow their contract by its key in this schema, so "tb" and
-- "tp" need no rows of their own. Refusals by business rules are application error -20003.

create or replace procedure trans_client_object(a_obj_id bigint, a_client_id bigint, a_obj_type bigint,
                                                a_options varchar)
language plpgsql
as $$
declare
  v_old_client bigint;
  v_target_end timestamp(0);
  v_opts text[] := string_to_array(coalesce(a_options, ''), ',');
  v_contracts bigint[];
  v_groups bigint[];
  v_services bigint[];
  v_account record;
begin
  select end_dt into v_target_end from clients where client_id = a_client_id;
  if not found then
    perform raise_application_error(-20003, 'Клиент ' || a_client_id || ' не найден');
  end if;
  if v_target_end is not null and v_target_end < current_date then
    perform raise_application_error(-20003, 'Нельзя перенести на закрытого клиента');
  end if;
  if a_obj_type = 2 then
    select client_id into v_old_client from client_contracts where contract_id = a_obj_id for update;
    if not found then
      perform raise_application_error(-20003, 'Договор ' || a_obj_id || ' не найден');
    end if;
    if exists (select 1 from client_contracts where contract_id = a_obj_id and par_contract_id is not null
                  and (select p.client_id from client_contracts p
                        where p.contract_id = client_contracts.par_contract_id) <> a_client_id) then
      perform raise_application_error(-20003, 'Дополнительное соглашение переносится только к клиенту основного договора');
    end if;
    -- The contract with its agreements, and their service groups.
    with recursive tree (contract_id) as (
      select a_obj_id
      union all
      select c.contract_id from client_contracts c join tree t on c.par_contract_id = t.contract_id
    ) cycle contract_id set is_cycle using path
    select array_agg(distinct contract_id) into v_contracts from tree where not is_cycle;
    select coalesce(array_agg(service_group_id), '{}') into v_groups
      from service_groups where contract_id = any (v_contracts);

    if 'ta' = any (v_opts) then
      -- An account that goes along must not keep charging what stays with the old client.
      select a.account_id, coalesce(a.name, a.account_id::text) as name into v_account
        from accounts a
       where a.contract_id = any (v_contracts) and a.client_id = v_old_client
         and (exists (select 1 from service_groups sg
                       where sg.account_id = a.account_id and not sg.service_group_id = any (v_groups))
              or exists (select 1 from client_wires w
                          where w.account_id = a.account_id and w.service_group_id is not null
                            and not w.service_group_id = any (v_groups))
              or exists (select 1 from accounts_services x join services s on s.service_id = x.service_id
                          where x.account_id = a.account_id and not s.service_group_id = any (v_groups)))
       order by a.account_id
       limit 1;
      if found then
        perform raise_application_error(-20003, format('Счёт "%s" оплачивает группы услуг, услуги или ресурсы, '
          'которые остаются у клиента: перенос невозможен', v_account.name));
      end if;
    end if;

    update client_contracts set client_id = a_client_id where contract_id = any (v_contracts);
    if 'ta' = any (v_opts) then
      update accounts set client_id = a_client_id where contract_id = any (v_contracts) and client_id = v_old_client;
    else
      update accounts set contract_id = null where contract_id = any (v_contracts) and client_id = v_old_client;
    end if;
    -- What moved is charged to the new client's accounts only.
    update service_groups sg set account_id = null
     where sg.service_group_id = any (v_groups)
       and exists (select 1 from accounts a where a.account_id = sg.account_id and a.client_id <> a_client_id);
    update client_wires w set account_id = null
     where w.service_group_id = any (v_groups)
       and exists (select 1 from accounts a where a.account_id = w.account_id and a.client_id <> a_client_id);
    with gone as (
      delete from accounts_services x
       where exists (select 1 from services s where s.service_id = x.service_id and s.service_group_id = any (v_groups))
         and exists (select 1 from accounts a where a.account_id = x.account_id and a.client_id <> a_client_id)
      returning x.service_id
    )
    select coalesce(array_agg(distinct service_id), '{}') into v_services from gone;
    -- The accounts left to a service keep their order as 1, 2, 3 ...
    update accounts_services x set priority = r.n
      from (select k.service_id, k.account_id, row_number() over (partition by k.service_id order by k.priority, k.account_id) n
              from accounts_services k where k.service_id = any (v_services)) r
     where x.service_id = r.service_id and x.account_id = r.account_id and x.priority <> r.n;
  elsif a_obj_type = 3 then
    select client_id into v_old_client from accounts where account_id = a_obj_id for update;
    if not found then
      perform raise_application_error(-20003, 'Счёт ' || a_obj_id || ' не найден');
    end if;
    if exists (select 1 from service_groups where account_id = a_obj_id)
       or exists (select 1 from client_wires where account_id = a_obj_id and service_group_id is not null)
       or exists (select 1 from accounts_services where account_id = a_obj_id) then
      perform raise_application_error(-20003, 'Счёт используется группами услуг, услугами или ресурсами и не может быть перенесён');
    end if;
    update accounts set client_id = a_client_id, contract_id = null where account_id = a_obj_id;
  else
    perform raise_application_error(-20003, 'Перенос объектов этого вида не поддерживается');
  end if;
end
$$;
