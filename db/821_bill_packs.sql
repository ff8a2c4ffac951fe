-- Payment documents in packs: the report rows of one batch (a session's own table), the stored
-- files of exported documents, and the mailing of those files to the clients.

-- One row per document of the batch being prepared; seq is the order of the caller's list.
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('bills_report_tmp', 'report_id bigint, bill_id bigint not null, seq integer not null, qty integer not null default 1, '
                       'start_page integer, pages_count integer, printed integer not null default 0', 'preserve rows')
on conflict (table_name) do nothing;

-- A document's display name in lists and logs: number, type and date.
create or replace function bvx_fmt.bill_name(a_bill_id bigint)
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

create sequence if not exists bill_file_types_seq;
create table if not exists bill_file_types (
  bill_file_type_id bigint primary key default nextval('bill_file_types_seq'),
  code              varchar(16) not null unique,
  ext               varchar(16) not null check (ext ~ '^[A-Za-z0-9]+$'),
  description       varchar(256)
);
comment on table bill_file_types is 'Тип файла для документов: each type makes one file per exported document';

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

-- Options of the mails the job writes.
insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position)
select v.code, c.param_category_id, v.name, 'C', v.def_value, v.position
  from (values
  ('bill_send_mail_header', 'Заголовок для e-mail', 'Рассылка счетов', 10),
  ('bill_send_mail_text', 'Текст для e-mail', 'Рассылка счетов', 11),
  ('bill_send_mail_copy', 'Копия на e-mail', null, 12),
  ('reply_to_email', 'E-Mail обратного адреса', null, 13))
       as v(code, name, def_value, position)
  join parameter_categories c on c.code = 'MAIL'
on conflict (param_code) do nothing;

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

-- The job "Рассылка счетов": every new row becomes part of a mail of the queue, one mail per
-- client and recipient with the stored files of that client's documents; the documents get the
-- state SENT. A row without an address or without files is marked error with the reason.
create or replace procedure bvx_send_bills.send_job(a_company_id bigint, a_aux_args varchar)
language plpgsql
as $$
declare
  g record;
  v_id bigint;
  v_subject text := coalesce(get_global_param('bill_send_mail_header'), 'Рассылка счетов');
  v_text text := replace(coalesce(get_global_param('bill_send_mail_text'), 'Рассылка счетов'), '%n%', chr(10));
  v_copy text := nullif(btrim(get_global_param('bill_send_mail_copy')), '');
  v_sender text := nullif(btrim(get_global_param('reply_to_email')), '');
  v_total bigint := 0;
  v_cc text;
begin
  update jt_send_bills j set state = 'error', process_msg = 'Нет сохранённых файлов документа'
   where j.state = 'new' and not exists (select 1 from bill_files f where f.bill_id = j.bill_id);
  for g in
    select k.client_id, coalesce(j.test_mail, bvx_send_bills.client_email(k.client_id)) rcpt,
           array_agg(j.jt_send_bill_id order by j.jt_send_bill_id) rows_,
           array_agg(distinct j.bill_id) bills_
      from jt_send_bills j
      join bills b on b.bill_id = j.bill_id
      join client_contracts k on k.contract_id = b.contract_id
     where j.state = 'new'
     group by k.client_id, coalesce(j.test_mail, bvx_send_bills.client_email(k.client_id))
     order by min(j.jt_send_bill_id)
  loop
    if g.rcpt is null then
      update jt_send_bills set state = 'error', process_msg = 'У клиента не указан e-mail'
       where jt_send_bill_id = any (g.rows_);
      continue;
    end if;
    -- A test mailing sends no copies.
    v_cc := case when exists (select 1 from jt_send_bills j
                               where j.jt_send_bill_id = any (g.rows_) and j.test_mail is not null)
                 then null else v_copy end;
    call bvx_mail_queue.begin_mail(v_id, row(v_sender, g.rcpt, v_cc, v_subject, v_text, 0)::bvx_mail_queue.r_mail_data);
    insert into brovix.mail_queue_files (mail_queue_id, file_no, file_name, body)
    select v_id, row_number() over (order by f.bill_id, f.bill_file_type_id), f.name, f.data
      from bill_files f
     where f.bill_id = any (g.bills_);
    call bvx_mail_queue.end_mail(v_id, row(0, null, null, 'Рассылка счетов')::bvx_mail_queue.r_mail_queue_params);
    update jt_send_bills set state = 'queued', mail_queue_id = v_id, process_msg = null
     where jt_send_bill_id = any (g.rows_);
    insert into bill_states as s (bill_id, bill_state_type_id, create_dt, personal_id)
    select i, t.bill_state_type_id, localtimestamp(0), null
      from unnest(g.bills_) i, bill_state_types t
     where t.code = 'SENT'
    on conflict (bill_id, bill_state_type_id) do update set create_dt = excluded.create_dt;
    v_total := v_total + cardinality(g.rows_);
  end loop;
  update jt_status set processed_rec = v_total, update_dt = localtimestamp(0)
   where jt_code = 'SEND_BILLS' and company_id = coalesce(a_company_id, 0);
end
$$;
revoke execute on procedure bvx_send_bills.send_job(bigint, varchar) from public, brovix_staff;

insert into jt_codes (jt_code, name, table_name, remark, routine_name)
values ('SEND_BILLS', 'Рассылка счетов', 'jt_send_bills',
        'Ставит в очередь почты письма клиентам с сохранёнными файлами документов', 'bvx_send_bills.send_job')
on conflict (jt_code) do update set routine_name = excluded.routine_name, table_name = excluded.table_name;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.name, v.code, 'C', 'Документы'
  from (values ('Экспорт документов в файлы', 'bill_files'), ('Рассылка документов', 'send_bills')) v(name, code)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.code);
