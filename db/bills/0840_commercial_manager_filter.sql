-- The commercial managers of clients for the document sums of all clients: a manager is a member
-- of staff named by the client-group parameter "obj_manager"; a client belongs to a manager
-- through a group (or a subgroup) whose parameter names him. The list of managers is fixed here,
-- not taken from a condition stored in a table.

insert into parameter_types (param_code, param_category_id, name, value_type, remark)
select 'obj_manager', c.param_category_id, 'Коммерческий менеджер объекта', 'C',
       'Код сотрудника, ведущего клиентов группы (и её подгрупп)'
  from parameter_categories c
 where c.code = 'CLIENT_REQUISITES'
on conflict (param_code) do nothing;

create or replace function bvx_bill_reports.commercial_managers()
returns table (personal_id bigint, fullname varchar)
language sql stable
as $$
  select p.personal_id,
         (p.last_name || coalesce(' ' || p.first_name, '') || coalesce(' ' || p.sec_name, ''))::varchar
    from personal p
   where p.personal_id in (select case when v.value ~ '^[0-9]+$' then v.value::bigint end
                             from client_group_params v where v.param_code = 'obj_manager')
   order by 2, 1
$$;

insert into client_side_features (name, version, value, remark)
values ('COMM_MAN_FLTR_ON_ALL_BILL_SUMS', 1, '0',
        'Фильтр по коммерческим менеджерам в отчёте «Сводная информация по платежным документам всех клиентов»')
on conflict (name) do nothing;

grant execute on function bvx_bill_reports.commercial_managers(),
                          bvx_bill_reports.bill_sums(timestamp, timestamp, bigint, bigint, bigint[]) to brovix_staff;
