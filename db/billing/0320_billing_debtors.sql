set role brovix_owner;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.n, v.c, v.verbs, 'Касса'
  from (values ('Должники', 'jt_client_debts', 'CEDB'),
               ('История уведомлений должников', 'jt_client_debts_history', 'CED'),
               ('Файлы должников', 'client_debts_files', 'CED')) v(n, c, verbs)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.c);

grant execute on all functions in schema bvx_debtors to brovix_staff;
grant execute on all procedures in schema bvx_debtors to brovix_staff;

-- The debtors' routines that sum a debt, which takes the billing's currency rates.
create schema if not exists bvx_debt_recalc authorization brovix_owner;
grant usage on schema bvx_debt_recalc to brovix_staff;

-- Group change of debtor records: each p_set_* flag says whether its value is written.
create or replace procedure bvx_debt_recalc.group_update(a_ids bigint[], a_set_type boolean, a_type bigint,
                                                     a_set_date_from boolean, a_date_from date,
                                                     a_set_date_on boolean, a_date_on date,
                                                     a_set_disconnect boolean, a_date_disconnect date,
                                                     a_reset_phones boolean, a_reset_mails boolean,
                                                     a_reset_address boolean, a_reset_debt boolean)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r jt_client_debts%rowtype;
begin
  perform bvx_rights.check('jt_client_debts', 'E');
  if a_set_type and (a_type is null or a_type not in (0, 1)) then
    perform raise_application_error(-20893, 'Не задан тип уведомления');
  end if;
  if a_set_date_on and a_date_on is null then
    perform raise_application_error(-20893, 'Не задана дата задолженности');
  end if;
  update jt_client_debts d
     set type = case when a_set_type then a_type::smallint else d.type end,
         date_from = case when a_set_date_from then a_date_from else d.date_from end,
         date_on = case when a_set_date_on then a_date_on else d.date_on end,
         date_disconnect = case when a_set_disconnect then a_date_disconnect else d.date_disconnect end,
         phones = case when a_reset_phones then get_client_notify_refs(d.client_id, 0) else d.phones end,
         mails = case when a_reset_mails then get_client_notify_refs(d.client_id, 1) else d.mails end,
         address = case when a_reset_address
                        then (select left(bvx_fmt.address(c.legal_address_str, null, 0, 0, 0), 512) from clients c where c.client_id = d.client_id)
                        else d.address end,
         changed = localtimestamp(0), changer = bvx_current_personal_id()
   where d.jt_client_debts_id = any(a_ids);
  -- The debt of each row computed again for its own date and period.
  if a_reset_debt then
    for r in select * from jt_client_debts where jt_client_debts_id = any(a_ids) order by jt_client_debts_id loop
      call recreate_jt_client_debts(r.date_on, r.date_from, null, null, r.client_id, null);
    end loop;
  end if;
end
$$;
