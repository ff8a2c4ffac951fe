-- The requisites of the own company (its branches' rows of company_info) that the printed
-- documents name the supplier by: tax numbers and the bank account, as company parameters.
insert into category_types (category_type, name) values ('F', 'Параметры филиалов') on conflict do nothing;
insert into category_type_tables (category_type, table_name) values ('F', 'company_info_params') on conflict do nothing;
insert into parameter_categories (category_type, name, code)
select 'F', 'Реквизиты компании', 'COMPANY_REQUISITES'
 where not exists (select 1 from parameter_categories where code = 'COMPANY_REQUISITES');
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select v.code, c.param_category_id, v.name, 'C', v.position
  from (values ('CI_INN', 'ИНН', 1), ('CI_KPP', 'КПП', 2), ('CI_BANK_NAME', 'Банк', 3), ('CI_BANK_BIK', 'БИК банка', 4),
               ('CI_BANK_ACCOUNT', 'Расчётный счёт', 5), ('CI_BANK_C_ACCOUNT', 'Корр. счёт банка', 6)) v(code, name, position)
  join parameter_categories c on c.code = 'COMPANY_REQUISITES'
on conflict (param_code) do nothing;

-- A requisite of a company row as it stands now (the latest that has begun), empty when unset.
create or replace function bvx_client_fmt.company_param(a_company_info_id bigint, a_param_code varchar)
returns varchar
language sql stable
as $$
  select coalesce((select p.value from brovix.company_info_params p
                    where p.company_info_id = a_company_info_id and p.param_code = a_param_code
                      and (p.begin_date is null or p.begin_date <= localtimestamp)
                      and (p.end_date is null or p.end_date > localtimestamp)
                    order by p.begin_date desc nulls last limit 1), '')
$$;

