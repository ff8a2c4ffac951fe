-- Mailing documents to their clients: the documents of a mailing with what groups them (the
-- client and its address) and their packs, and one mail of a group with its files, marked sent
-- in the same unit unless it went to a test address.
set search_path = brovix, oracle, pg_catalog;

create or replace function bvx_bill.mail_documents(a_bill_ids bigint[])
returns table (bill_id bigint, client_id bigint, client_code varchar, client_name varchar, email varchar,
               bill_number varchar, doc_type varchar, bill_date timestamp, begin_date timestamp, end_date timestamp,
               root_bill_id bigint)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select b.bill_id, c.client_id, coalesce(nullif(c.code, ''), c.name)::varchar, c.name::varchar,
         bvx_bill.bill_email(b.bill_id), b.bill_number, t.name::varchar, b.bill_date, b.begin_date, b.end_date,
         -- A pack: a document with the ones made from it.
         coalesce((select min(r.ref_bill_id) from bill_refs r where r.bill_id = b.bill_id), b.bill_id)
    from unnest(a_bill_ids) with ordinality u(id, n)
    join bills b on b.bill_id = u.id
    join client_contracts k on k.contract_id = b.contract_id
    join clients c on c.client_id = k.client_id
    left join doc_types t on t.doc_type_id = b.doc_type_id
   order by u.n
$$;

-- One mail of a group: the files are a json array of {"name", "body" (base64)}. With a_mark 1
-- the documents get the mark SENT. The id of the mail.
create or replace function bvx_bill.mail_bills(a_bill_ids bigint[], a_to varchar, a_sender varchar, a_copy varchar,
                                               a_subject varchar, a_text varchar, a_files jsonb, a_mark bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
  f jsonb;
begin
  perform bvx_rights.check('bills', 'E');
  if coalesce(trim(a_to), '') = '' then
    perform raise_application_error(-20851, 'Не задан адрес письма');
  end if;
  if exists (select 1 from unnest(coalesce(a_bill_ids, '{}')) u(id) where not exists (select 1 from bills b where b.bill_id = u.id))
     or coalesce(cardinality(a_bill_ids), 0) = 0 then
    perform raise_application_error(-20840, 'Документ не найден');
  end if;
  if a_files is not null and jsonb_typeof(a_files) <> 'array' then
    perform raise_application_error(-20852, 'Файлы письма переданы не списком');
  end if;
  call bvx_mail_queue.begin_mail(v_id, row(coalesce(nullif(a_sender, ''), 'billing'), a_to,
                                          nullif(trim(coalesce(a_copy, '')), ''), a_subject, a_text, 0)::bvx_mail_queue.r_mail_data);
  for f in select * from jsonb_array_elements(coalesce(a_files, '[]')) loop
    call bvx_mail_queue.attach_file(v_id, f ->> 'name', decode(f ->> 'body', 'base64'));
  end loop;
  call bvx_mail_queue.end_mail(v_id, row(0, null, null, null)::bvx_mail_queue.r_mail_queue_params);
  if a_mark = 1 then
    perform bvx_bill.set_state(a_bill_ids, 'SENT', null, 1);
  end if;
  return v_id;
end
$$;
