-- Hands a contract (a_obj_type 2) or a balance account (3) of a client over to another client.
-- A contract goes with its additional agreements; with "ta" in a_options the balance accounts of
-- the contract go along, otherwise they stay with the old client and lose the contract link.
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
begin
  select end_dt into v_target_end from clients where client_id = a_client_id;
  if not found then
    perform raise_application_error(-20003, 'Клиент ' || a_client_id || ' не найден');
  end if;
  if v_target_end is not null and v_target_end < localtimestamp(0)::date then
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
    update client_contracts set client_id = a_client_id
     where contract_id in (
       with recursive tree (contract_id) as (
         select a_obj_id
         union all
         select c.contract_id from client_contracts c join tree t on c.par_contract_id = t.contract_id
       ) cycle contract_id set is_cycle using path
       select contract_id from tree where not is_cycle);
    if 'ta' = any (v_opts) then
      update accounts set client_id = a_client_id where contract_id = a_obj_id and client_id = v_old_client;
    else
      update accounts set contract_id = null where contract_id = a_obj_id and client_id = v_old_client;
    end if;
  elsif a_obj_type = 3 then
    select client_id into v_old_client from accounts where account_id = a_obj_id for update;
    if not found then
      perform raise_application_error(-20003, 'Счёт ' || a_obj_id || ' не найден');
    end if;
    if exists (select 1 from service_groups where account_id = a_obj_id) then
      perform raise_application_error(-20003, 'Счёт используется группами услуг и не может быть перенесён');
    end if;
    update accounts set client_id = a_client_id, contract_id = null where account_id = a_obj_id;
  else
    perform raise_application_error(-20003, 'Перенос объектов этого вида не поддерживается');
  end if;
end
$$;
