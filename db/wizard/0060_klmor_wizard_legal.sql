-- The legal-entity wizard of the Kelmor installation: its first contract and its services are
-- made as the private-person wizard's are; a client that is a private person is refused.
-- Nothing here commits: the caller owns the transaction.

create schema if not exists klmor_wzrd2;
grant usage on schema klmor_wzrd2 to brovix_staff;

-- The requisites the wizard keeps of an organisation as client parameters.
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select v.code, c.param_category_id, v.name, 'C', v.position
  from (values
    ('C_KPP', 'КПП', 40), ('BANK_R_ACCOUNT', 'Расчетный счет', 41), ('BANK_C_ACCOUNT', 'Кор. счет', 42),
    ('BANK_BIK', 'БИК', 43), ('C_OKPO', 'ОКПО', 44), ('C_OKVED', 'ОКВЭД', 45), ('C_FAX', 'Факс', 46))
       as v(code, name, position)
  join parameter_categories c on c.code = 'CLIENT_REQUISITES'
on conflict (param_code) do nothing;

create or replace procedure klmor_wzrd2.after_create_client(a_client_id bigint)
language plpgsql
as $$
declare
  l_physical smallint;
begin
  select c.physical into l_physical from clients c where c.client_id = a_client_id;
  if not found then
    raise exception 'Клиент % не найден', a_client_id;
  end if;
  if l_physical = 1 then
    raise exception 'Клиент % - физическое лицо', a_client_id;
  end if;
end;
$$;

create or replace function klmor_wzrd2.create_new_contract(a_client_id bigint)
returns bigint
language plpgsql
as $$
begin
  if exists (select 1 from clients c where c.client_id = a_client_id and c.physical = 1) then
    raise exception 'Клиент % - физическое лицо', a_client_id;
  end if;
  return klmor_wzrd.create_new_contract(a_client_id);
end;
$$;

create or replace function klmor_wzrd2.create_services(a_contract_id bigint, a_begin_dt timestamp,
    a_service_class varchar, a_tp_id bigint, a_wire_id bigint)
returns bigint
language sql
as $$
  select klmor_wzrd.create_services(a_contract_id, a_begin_dt, a_service_class, a_tp_id, a_wire_id)
$$;
