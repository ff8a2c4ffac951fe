-- Mailing documents to their clients: the documents of a mailing with what groups them (the
-- client and its address) and their packs, and one mail of a group with its files, marked sent
-- in the same unit unless it went to a test address.

create schema if not exists bvx_bill_mail authorization brovix_owner;
grant usage on schema bvx_bill_mail to brovix_staff;

set search_path = brovix, oracle, pg_catalog;

-- A branch may give every mail of its clients an extra file: its parameter ci_sendbot_attachment
-- holds the id of a stored file.
insert into category_types (category_type, name) values ('F', 'Параметры филиалов') on conflict do nothing;
insert into category_type_tables (category_type, table_name) values ('F', 'company_info_params') on conflict do nothing;
insert into parameter_categories (category_type, name, code)
select 'F', 'Рассылка документов', 'COMPANY_INFO_MAILING'
 where not exists (select 1 from parameter_categories where code = 'COMPANY_INFO_MAILING');
insert into parameter_types (param_code, param_category_id, name, value_type, position, remark)
select 'ci_sendbot_attachment', c.param_category_id, 'Вложение к письмам с документами', 'I', 1,
       'Код файла, прикладываемого к каждому письму с документами клиентов филиала'
  from parameter_categories c where c.code = 'COMPANY_INFO_MAILING'
on conflict (param_code) do nothing;

-- Whether a mailing writes its steps to the event log ("SEND_MAIL").
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select 'bill_send_mail_use_event_log', c.param_category_id, 'Журнал событий рассылки документов', 'B', '0', 19,
       '1 - рассылка документов пишет свои шаги в журнал событий'
  from parameter_categories c where c.code = 'MAIL'
on conflict (param_code) do nothing;

-- Whether a document may be mailed: a client that names the document types it takes by e-mail
-- (its parameter DOC_TYPES, codes separated by ";") gets only those; one that names none, any.
create or replace function can_send_bill(a_bill_id bigint)
returns boolean
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(nullif(replace(get_client_param(k.client_id, 'DOC_TYPES', 0), ' ', ''), '') is null
                  or b.doc_type_id::text = any (string_to_array(replace(get_client_param(k.client_id, 'DOC_TYPES', 0), ' ', ''), ';')),
                  false)
    from bills b join client_contracts k on k.contract_id = b.contract_id
   where b.bill_id = a_bill_id
$$;
grant execute on function can_send_bill(bigint) to brovix_staff;

-- The file a client's mails carry besides its documents (its branch's ci_sendbot_attachment), if any.
create or replace function bvx_bill_mail.client_attachment_file_id(a_client_id bigint)
returns bigint
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select f.file_id
    from clients c
    join company_info_params p on p.company_info_id = c.company_info_id and p.param_code = 'ci_sendbot_attachment'
    join files f on f.file_id::text = btrim(p.value)
   where c.client_id = a_client_id
   order by p.begin_date desc nulls last
   limit 1
$$;

-- The name and bytes of a mail's extra file; only a file some branch names as its attachment.
create or replace function bvx_bill_mail.mail_attachment(a_file_id bigint)
returns table (file_name varchar, rawdata bytea)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select f.file_name, coalesce(f.rawdata, '\x'::bytea)
    from files f
   where f.file_id = a_file_id
     and exists (select 1 from company_info_params p
                  where p.param_code = 'ci_sendbot_attachment' and btrim(p.value) = f.file_id::text)
$$;

-- Its columns grew: an earlier form is replaced whole.
drop function if exists bvx_bill.mail_documents(bigint[]);
create or replace function bvx_bill_mail.mail_documents(a_bill_ids bigint[])
returns table (bill_id bigint, client_id bigint, client_code varchar, client_name varchar, email varchar,
               bill_number varchar, doc_type varchar, bill_date timestamp, begin_date timestamp, end_date timestamp,
               root_bill_id bigint, can_send boolean, attachment_file_id bigint)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select b.bill_id, c.client_id, coalesce(nullif(c.code, ''), c.name)::varchar, c.name::varchar,
         bvx_bill.bill_email(b.bill_id), b.bill_number, t.name::varchar, b.bill_date, b.begin_date, b.end_date,
         -- A pack: a document with the ones made from it.
         coalesce((select min(r.ref_bill_id) from bill_refs r where r.bill_id = b.bill_id), b.bill_id),
         can_send_bill(b.bill_id), bvx_bill_mail.client_attachment_file_id(c.client_id)
    from unnest(a_bill_ids) with ordinality u(id, n)
    join bills b on b.bill_id = u.id
    join client_contracts k on k.contract_id = b.contract_id
    join clients c on c.client_id = k.client_id
    left join doc_types t on t.doc_type_id = b.doc_type_id
   order by u.n
$$;
