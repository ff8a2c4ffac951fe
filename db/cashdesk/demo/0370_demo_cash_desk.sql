-- The cash desk of the demo: both groups take payments on the register, see the fiscal documents
-- and repeat a failed fiscalisation; the register's service commands are the administrators'. A few payments with
-- their fiscal documents, one of them failed.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join (values ('use_cahs_register', 'B'), ('use_cahs_register', 'E'), ('payment_doc_reg_fiscal', 'E'),
               ('fiscal_docs', 'B'), ('fiscal_docs', 'C')) v(code, verb)
    on v.code = o.obj_code
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null
on conflict do nothing;
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, 'E', 1
  from app_sec_objects o join personal_groups g on g.name = 'Администраторы'
 where o.obj_code = 'ecr_service' and o.application_id is null
on conflict do nothing;

insert into doc_type_refs (doc_type_id, ref_doc_type_id)
select 202, 201 where exists (select 1 from doc_types where doc_type_id = 202)
on conflict do nothing;

-- Three payments at the cash desk on 2026-12-20 onto an account of their own of the first demo
-- client, and their fiscalisation.
do $$
declare
  v_acc bigint;
  v_ids bigint[] := '{}';
  k integer;
begin
  insert into accounts (client_id, account_cat, name, currency)
  select c.client_id, 'D', 'ЛС-КАССА', 'RUB' from clients c where c.export_code = 'EX-2001'
  returning account_id into v_acc;
  if v_acc is null then
    return;
  end if;
  for k in 1 .. 3 loop
    v_ids := v_ids || bvx_payments.book(v_acc, timestamp '2026-12-20 10:00:00' + k * interval '1 hour',
                                        100 * k + 0.50, 'RUB', '1', 'Оплата в кассе', true, false,
                                        case when k = 2 then 'SB' end, 0, null);
  end loop;
  insert into fiscal_docs (payment_doc_id, canceled, uuid, status, data, error, create_dt, status_dt, uuid_dt, data_dt)
  values (v_ids[1], 0, '5f0c1a2e-0001', 'done', 'ФД 1001, ФП 2839201', null, timestamp '2026-12-20 11:00:05',
          timestamp '2026-12-20 11:00:09', timestamp '2026-12-20 11:00:06', timestamp '2026-12-20 11:00:09'),
         (v_ids[2], 0, '5f0c1a2e-0002', 'fail', null, 'Касса недоступна: таймаут 30 с', timestamp '2026-12-20 12:00:05',
          timestamp '2026-12-20 12:00:40', timestamp '2026-12-20 12:00:06', null),
         (v_ids[3], 0, null, 'new', null, null, timestamp '2026-12-20 13:00:05', null, null, null);
end
$$;
