-- Deleting an imported registry 4.5 takes back exactly what its import booked: each line's
-- payment (the document, its income row in the journal and the bill links the import made, whose
-- bills are paid that much less again) goes, then the registry with its lines. A payment that
-- has since been bound to bills otherwise, fiscalised or had a part moved stays, and then nothing
-- of the registry is deleted.
create or replace procedure del_r4_5(a_reestr_num bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  d record;
  v_bills bigint[];
begin
  perform bvx_rights.check('payment_files', 'D');
  perform 1 from imp_r4_5_header where reestr_num = a_reestr_num for update;
  if not found then
    perform raise_application_error(-20864, format('Реестр № %s не найден', a_reestr_num));
  end if;
  if exists (select 1 from imp_r4_5_detail where reestr_num = a_reestr_num and payment_doc_id is not null) then
    perform bvx_rights.check('payment_cancel', 'D');
  end if;
  perform set_config('lock_timeout', '5s', true);
  -- Accounts first, in one order, as the payment routines lock them.
  perform 1 from accounts a
   where a.account_id in (select p.account_id from imp_r4_5_detail x join payment_docs p on p.payment_doc_id = x.payment_doc_id
                           where x.reestr_num = a_reestr_num)
   order by a.account_id for update;
  -- Then the linked bills, in one order, as the link routines lock them.
  perform 1 from bills b
   where b.bill_id in (select l.bill_id from imp_r4_5_detail x join payment_bill_links l on l.payment_doc_id = x.payment_doc_id
                        where x.reestr_num = a_reestr_num)
   order by b.bill_id for update;
  for d in select x.line_no, x.account_id, x.import_links, p.*
             from imp_r4_5_detail x join payment_docs p on p.payment_doc_id = x.payment_doc_id
            where x.reestr_num = a_reestr_num
            order by x.line_no
  loop
    if exists (select 1 from payment_bill_links l
                where l.payment_doc_id = d.payment_doc_id
                  and (d.import_links is null or not d.import_links ? l.bill_id::text
                       or (d.import_links ->> l.bill_id::text)::numeric <> l.link_sum))
       or exists (select 1 from jsonb_each_text(coalesce(d.import_links, '{}'::jsonb)) k
                   where not exists (select 1 from payment_bill_links l
                                      where l.payment_doc_id = d.payment_doc_id and l.bill_id = k.key::bigint)) then
      perform raise_application_error(-20865,
        format('Платёж строки %s (счёт %s) привязан к счетам: сначала отвяжите его', d.line_no, d.account_id));
    end if;
    if exists (select 1 from fiscal_docs fd where fd.payment_doc_id = d.payment_doc_id and fd.status <> 'fail') then
      perform raise_application_error(-20866,
        format('Платёж строки %s (счёт %s) фискализирован: реестр не удаляется', d.line_no, d.account_id));
    end if;
    if d.parent_payment_doc_id is not null
       or exists (select 1 from payment_docs c where c.parent_payment_doc_id = d.payment_doc_id) then
      perform raise_application_error(-20867,
        format('Часть платежа строки %s (счёт %s) перенесена на другой счёт: реестр не удаляется', d.line_no, d.account_id));
    end if;
    with gone as (delete from payment_bill_links l where l.payment_doc_id = d.payment_doc_id returning l.bill_id)
    select array_agg(g.bill_id order by g.bill_id) into v_bills from gone g;
    delete from fiscal_docs where payment_doc_id = d.payment_doc_id;
    delete from joper where payment_doc_id = d.payment_doc_id;
    delete from payment_docs where payment_doc_id = d.payment_doc_id;
    perform bvx_payments.sync_bill(b) from unnest(coalesce(v_bills, '{}'::bigint[])) b;
  end loop;
  delete from imp_r4_5_header where reestr_num = a_reestr_num;
end
$$;
grant execute on procedure del_r4_5(bigint) to brovix_staff;
