-- Payment documents in packs: the report rows of one batch (a session's own table), the stored
-- files of exported documents, and the mailing of those files to the clients.

-- One row per document of the batch being prepared; seq is the order of the caller's list.
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('bills_report_tmp', 'report_id bigint, bill_id bigint not null, seq integer not null, qty integer not null default 1, '
                       'start_page integer, pages_count integer, printed integer not null default 0', 'preserve rows')
on conflict (table_name) do nothing;

-- The texts of documents as lists and printed forms show them.
create schema if not exists bvx_bill_fmt;
grant usage on schema bvx_bill_fmt to brovix_staff;

-- A document's display name in lists and logs: number, type and date.
create or replace function bvx_bill_fmt.bill_name(a_bill_id bigint)
returns varchar
language sql
stable
as $$
  select coalesce('№ ' || nullif(b.bill_number, '') || ' ', 'б/н ') || coalesce(t.name, '') || ' от '
         || to_char(b.bill_date, 'DD.MM.YYYY')
    from bills b left join doc_types t on t.doc_type_id = b.doc_type_id
   where b.bill_id = a_bill_id
$$;

-- The report template that prints a document: the rule of client_docs for the document's type
-- that is nearest to it (contract, then client, then client group, then everyone), valid on
-- the document's date; among rules of one level the latest start wins. Null when none fits.
create or replace function get_template_id_vsw(a_bill_id bigint)
returns bigint
language sql
stable
as $$
  select d.report_id
    from bills b
    join client_contracts k on k.contract_id = b.contract_id
    join clients c on c.client_id = k.client_id
    join doc_print_types p on p.doc_type_id = b.doc_type_id
    join client_docs d on d.doc_print_code = p.doc_print_code
   where b.bill_id = a_bill_id
     and d.report_id is not null
     and (d.contract_id is null or d.contract_id = b.contract_id)
     and (d.client_id is null or d.client_id = c.client_id)
     and (d.client_group_id is null or d.client_group_id = c.client_group_id)
     and (d.bill_group_id is null or d.bill_group_id = b.bill_group_id)
     and (d.oper_code is null or d.oper_code = b.oper_code)
     and (d.begin_date is null or d.begin_date <= b.bill_date)
     and (d.end_date is null or d.end_date >= b.bill_date)
   order by case when d.contract_id is not null then 1 when d.client_id is not null then 2
                 when d.client_group_id is not null then 3 else 4 end,
            (d.bill_group_id is null), (d.oper_code is null), d.begin_date desc nulls last, d.client_doc_id desc
   limit 1
$$;

create sequence if not exists bill_files_seq;
create table if not exists bill_files (
  bill_file_id      bigint primary key default nextval('bill_files_seq'),
  bill_id           bigint not null references bills on delete cascade,
  bill_file_type_id bigint not null references bill_file_types,
  name              varchar(256) not null,
  pages_count       integer not null default 0,
  create_dt         timestamp(0) not null default localtimestamp(0),
  personal_id       bigint,
  data              bytea not null,
  -- A document is exported again by replacing its file of that type.
  unique (bill_id, bill_file_type_id)
);

create schema if not exists bvx_bill_files authorization brovix_owner;
grant usage on schema bvx_bill_files to brovix_staff;

-- Stores the file of one type of a document, replacing the one exported before.
create or replace procedure bvx_bill_files.add_file(a_bill_id bigint, a_bill_file_type_id bigint,
                                                    a_file_name varchar, a_pages_count bigint, a_data bytea)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('bill_files', 'C');
  if not exists (select 1 from bills b where b.bill_id = a_bill_id) then
    perform raise_application_error(-20821, format('Документ %s не найден', a_bill_id));
  end if;
  if a_data is null or length(a_data) = 0 then
    perform raise_application_error(-20822, format('Пустой файл документа %s', a_bill_id));
  end if;
  insert into bill_files as f (bill_id, bill_file_type_id, name, pages_count, personal_id, data)
  values (a_bill_id, a_bill_file_type_id, a_file_name, coalesce(a_pages_count, 0), bvx_current_personal_id(), a_data)
  on conflict (bill_id, bill_file_type_id) do update
     set name = excluded.name, pages_count = excluded.pages_count, create_dt = localtimestamp(0),
         personal_id = excluded.personal_id, data = excluded.data;
end
$$;

-- Mailing jobs: one row per document to be mailed; the job "Рассылка счетов" turns the new
-- rows into mails of the queue, one mail per client and address.
create sequence if not exists jt_send_bills_seq;
create table if not exists jt_send_bills (
  jt_send_bill_id bigint primary key default nextval('jt_send_bills_seq'),
  bill_id         bigint not null references bills on delete cascade,
  personal_id     bigint not null,
  test_mail       varchar(256),
  create_dt       timestamp(0) not null default localtimestamp(0),
  state           varchar(8) not null default 'new' check (state in ('new', 'queued', 'error')),
  mail_queue_id   bigint references brovix.mail_queue on delete set null,
  process_msg     varchar(1000)
);
create index if not exists jt_send_bills_new_ix on jt_send_bills (jt_send_bill_id) where state = 'new';

create schema if not exists bvx_send_bills authorization brovix_owner;
grant usage on schema bvx_send_bills to brovix_staff;

-- The address a client's documents are mailed to: its first e-mail contact, else its e-mail
-- requisite.
create or replace function bvx_send_bills.client_email(a_client_id bigint)
returns varchar
language sql
stable
as $$
  select coalesce(
    (select nullif(btrim(x.value), '') from client_contacts x
      where x.client_id = a_client_id and x.param_code = 'EMAIL' and nullif(btrim(x.value), '') is not null
      order by x.value limit 1),
    (select nullif(btrim(p.value), '') from client_params p
      where p.client_id = a_client_id and p.param_code = 'EMAIL' and nullif(btrim(p.value), '') is not null
      limit 1))
$$;

-- Queues the mailing of documents whose files are stored (a document without files is
-- refused: it would go out without its document). a_test_mail, when set, receives every mail.
-- Returns the number of rows queued.
create or replace function bvx_send_bills.queue_bills(a_bill_ids bigint[], a_test_mail varchar)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_missing bigint;
  v_count bigint;
begin
  perform bvx_rights.check('send_bills', 'C');
  select min(i) into v_missing
    from unnest(a_bill_ids) i
   where not exists (select 1 from bill_files f where f.bill_id = i);
  if v_missing is not null then
    perform raise_application_error(-20823, format('У документа %s нет сохранённых файлов', v_missing));
  end if;
  insert into jt_send_bills (bill_id, personal_id, test_mail)
  select i, bvx_current_personal_id(), nullif(btrim(a_test_mail), '')
    from unnest(a_bill_ids) with ordinality u(i, n)
   order by n;
  get diagnostics v_count = row_count;
  return v_count;
end
$$;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.name, v.code, 'C', 'Документы'
  from (values ('Экспорт документов в файлы', 'bill_files'), ('Рассылка документов', 'send_bills')) v(name, code)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.code);
