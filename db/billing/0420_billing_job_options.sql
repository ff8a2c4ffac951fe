insert into jt_codes (jt_code, name, table_name, remark, run_wo_task)
values ('SET_CLIENT_STATUS', 'Присвоение статуса клиента', 'jt_client_status_options',
        'Автоматическое присвоение статуса клиентам по счетам периода', 1),
       ('TRANSFER_WIRE', 'Перенос ресурсов', 'jt_transfer_wire_options',
        'Перенос ресурсов с одного источника на другой с даты', 1)
on conflict (jt_code) do update set table_name = excluded.table_name;
-- The routine each job runs, as the schema registers it.
insert into bvx_jobs.job_routines (jt_code, routine_name)
values ('SET_CLIENT_STATUS', 'bvx_billing.job_set_client_status'),
       ('TRANSFER_WIRE', 'bvx_billing.job_transfer_wire')
on conflict (jt_code) do update set routine_name = excluded.routine_name;
update jt_codes c
   set jt_cat_id = 9, seq = v.seq
  from (values ('SET_CLIENT_STATUS', 92), ('TRANSFER_WIRE', 93)) v(code, seq)
 where c.jt_code = v.code and c.jt_cat_id is null;
