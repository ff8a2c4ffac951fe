create schema if not exists bvx_imp authorization brovix_owner;
grant usage on schema bvx_imp to brovix_staff;

-- Carries imported lines into the debtor list: kind 0 processes the files of a_ids, kind 1 the
-- lines of a_ids. A line finds its client by id or code; a client's row for the same debt date
-- is updated, else one is made. A line that fails keeps its error and the others go on.
create or replace procedure bvx_imp.imp_client_debts(a_kind bigint, a_ids bigint[])
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  l       client_debts_file_lines%rowtype;
  d       jt_client_debts%rowtype;
  v_cl    bigint;
  v_new   boolean;
  v_type  smallint := coalesce((select def_notific_type from jt_client_debts_options where id = 1), 0);
  v_files bigint[];
begin
  perform bvx_rights.check('client_debts_files', 'E');
  perform bvx_rights.check('jt_client_debts', 'C');
  if a_kind not in (0, 1) then
    perform raise_application_error(-20892, format('Неизвестный вид обработки: %s', a_kind));
  end if;
  if a_kind = 0 then
    v_files := a_ids;
  else
    select array_agg(distinct client_debts_file_id) into v_files
      from client_debts_file_lines where client_debts_file_line_id = any(a_ids);
  end if;
  for l in select * from client_debts_file_lines
            where case when a_kind = 0 then client_debts_file_id = any(a_ids) else client_debts_file_line_id = any(a_ids) end
            order by client_debts_file_id, file_line_no, client_debts_file_line_id
              for update loop
    begin
      v_cl := null;
      if l.client_name is not null then
        select c.client_id into v_cl from clients c where c.code = l.client_name order by c.client_id limit 1;
        if v_cl is null and l.client_name ~ '^[0-9]{1,18}$' then
          select c.client_id into v_cl from clients c where c.client_id = l.client_name::bigint;
        end if;
      end if;
      if v_cl is null then
        update client_debts_file_lines set process_type = '0', error = 'Клиент не найден', client_id = null
         where client_debts_file_line_id = l.client_debts_file_line_id;
        continue;
      end if;
      select * into d from jt_client_debts
       where client_id = v_cl and date_on = coalesce(l.date_on::date, current_date) for update;
      v_new := not found;
      if v_new then
        insert into jt_client_debts (checked, state, client_id, phones, mails, text, date_on, date_from, date_disconnect,
                                     debt, type, owner)
        values (coalesce(l.checked, 0), 0, v_cl, l.phones, l.mails, l.text, coalesce(l.date_on::date, current_date),
                l.date_from::date, l.date_disconnect::date, l.debt, coalesce(l.type, v_type), bvx_current_personal_id())
        returning * into d;
        perform bvx_debtors.add_event(d, 0, 'Добавлен в список из файла');
      else
        update jt_client_debts
           set phones = coalesce(l.phones, phones), mails = coalesce(l.mails, mails), text = coalesce(l.text, text),
               date_from = coalesce(l.date_from::date, date_from),
               date_disconnect = coalesce(l.date_disconnect::date, date_disconnect),
               debt = coalesce(l.debt, debt), type = coalesce(l.type, type),
               checked = coalesce(l.checked, checked), changed = localtimestamp(0), changer = bvx_current_personal_id()
         where jt_client_debts_id = d.jt_client_debts_id
        returning * into d;
        perform bvx_debtors.add_event(d, 8, 'Изменён из файла');
      end if;
      update client_debts_file_lines set process_type = '1', error = null, client_id = v_cl
       where client_debts_file_line_id = l.client_debts_file_line_id;
    exception when others then
      update client_debts_file_lines set process_type = '0', error = left(sqlerrm, 256)
       where client_debts_file_line_id = l.client_debts_file_line_id;
    end;
  end loop;
  update client_debts_files f
     set processed_count = s.n, ok_count = s.ok, process_type = case when s.ok = s.total then '1' else '0' end
    from (select client_debts_file_id,
                 count(*) filter (where process_type is not null) n,
                 count(*) filter (where process_type = '1') ok, count(*) total
            from client_debts_file_lines where client_debts_file_id = any(v_files)
           group by client_debts_file_id) s
   where f.client_debts_file_id = s.client_debts_file_id;
end
$$;
