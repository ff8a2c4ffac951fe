-- Deleting operations of the service journal. An operation may go when no bill entry was made
-- of it, or when its service is priced by tariffs (accounting type 'T' or none): this journal
-- holds no call registrations, so a tariff operation never stands for one. The whole call is
-- refused when one of the operations may not go, so that a batch is deleted entirely or not at
-- all; the right is "delete" on soper.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Операции операционного счета', 'soper', 'D', 'Балансовые счета'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'soper');

create or replace function bvx_acc.delete_soper_ops(a_soper_ids bigint[])
returns integer
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_n integer;
begin
  perform bvx_rights.check('soper', 'D');
  perform 1 from soper where soper_id = any(a_soper_ids) order by soper_id for update;
  if exists (select 1 from soper o
               join services s on s.service_id = o.service_id
               join service_types st on st.service_type_id = s.service_type_id
              where o.soper_id = any(a_soper_ids)
                and o.bill_entry_id is not null
                and coalesce(st.accounting_type, 'T') <> 'T') then
    perform raise_application_error(-20512, 'Операция вошла в документ и не может быть удалена');
  end if;
  delete from soper where soper_id = any(a_soper_ids);
  get diagnostics v_n = row_count;
  return v_n;
end
$$;
revoke execute on function bvx_acc.delete_soper_ops(bigint[]) from public;
grant execute on function bvx_acc.delete_soper_ops(bigint[]) to brovix_staff;
