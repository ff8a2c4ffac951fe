-- Payment files of banks and payment agents: a file's header and its lines arrive in one piece of
-- work; processing books the lines nothing can refuse in batches (book_lines) and every other line,
-- and every line of a batch that failed, through reg_payment in a savepoint of its own, so that
-- one bad line neither stops the file nor books twice. Procedures that a payment system
-- names for uploading or analysing a file are looked up in the catalogue, never pasted into SQL.

create schema if not exists import_payments;
grant usage on schema import_payments to brovix_staff;
-- A file imported without a chosen system belongs to "U".
insert into payment_codes (payment_code, name, is_private, is_visible)
values ('U', 'Не указана', 0, 0)
on conflict do nothing;

create sequence if not exists payment_files_seq;
create table if not exists payment_files (
  payment_file_id bigint primary key default nextval('payment_files_seq'),
  create_dt       timestamp(0) not null default localtimestamp(0),
  name            varchar(256) not null,
  currency        varchar(3) references currencies,
  rec_count       integer not null default 0,
  err_count       integer,
  payment_code    varchar(8) not null references payment_codes,
  -- The file's bytes identify it: the same file sent again is recognised whatever its name.
  file_hash       varchar(64) not null,
  owner           bigint
);
create unique index if not exists payment_files_hash_ux on payment_files (payment_code, file_hash);
create index if not exists payment_files_dt_ix on payment_files (create_dt);
create index if not exists payment_files_name_ix on payment_files (payment_code, name);

create sequence if not exists payment_file_lines_seq;
create table if not exists payment_file_lines (
  payment_file_line_id bigint primary key default nextval('payment_file_lines_seq'),
  payment_file_id      bigint not null references payment_files on delete cascade,
  file_line_no         integer,
  payment_doc_id       bigint references payment_docs on delete set null,
  process_type         char(1),
  err_msg              varchar(4000),
  client_id            bigint references clients on delete set null,
  account_id           bigint references accounts on delete set null,
  create_dt            timestamp(0),
  reestr_num           varchar(64),
  oper_dt              timestamp(0),
  summ                 numeric,
  doc_dt               date,
  doc_no               varchar(64),
  client_guid          varchar(64),
  client_code          varchar(64),
  client_short_name    varchar(256),
  client_full_name     varchar(1000),
  client_legal_addr    varchar(1000),
  client_postal_addr   varchar(1000),
  fio                  varchar(256),
  addr                 varchar(1000),
  inn                  varchar(12),
  kpp                  varchar(9),
  rs                   varchar(20),
  bik                  varchar(9),
  bank_name            varchar(256),
  bank_bik             varchar(9),
  bank_r_acc           varchar(20),
  bank_c_acc           varchar(20),
  contract_guid        varchar(64),
  contract_code        varchar(64),
  contract             varchar(256),
  contract_begin_dt    date,
  payment_guid         varchar(64),
  account_no           varchar(256),
  payment_info         varchar(1000),
  payment_type_name    varchar(128),
  document_guid        varchar(64),
  depart               varchar(64)
);
-- The bank statement's own figures (the Zentaris edition's files): kept as the statement gives
-- them; money exact, flags 0/1.
alter table payment_files
  add column if not exists zntrs_upload_dt         timestamp(0),
  add column if not exists zntrs_num               bigint,
  add column if not exists zntrs_file_dt           timestamp(0),
  add column if not exists zntrs_currency          varchar(3),
  add column if not exists zntrs_lines_cnt         integer,
  add column if not exists zntrs_entries_cnt       integer,
  add column if not exists zntrs_debit_sum         numeric,
  add column if not exists zntrs_credit_sum        numeric,
  add column if not exists zntrs_processed_cnt     integer,
  add column if not exists zntrs_processed_sum     numeric,
  add column if not exists zntrs_rate              numeric,
  add column if not exists zntrs_processed_sum_chf numeric,
  add column if not exists zntrs_personal_name     varchar(256),
  add column if not exists zntrs_is_closed         smallint not null default 0,
  add column if not exists zntrs_balance           numeric;
alter table payment_file_lines
  add column if not exists zntrs_booking_date   timestamp(0),
  add column if not exists zntrs_text           varchar(1000),
  add column if not exists zntrs_debit          numeric,
  add column if not exists zntrs_credit         numeric,
  add column if not exists zntrs_value_date     timestamp(0),
  add column if not exists zntrs_balance        numeric,
  add column if not exists zntrs_currency       varchar(3),
  add column if not exists zntrs_rate           numeric,
  add column if not exists zntrs_processed_sum  numeric,
  add column if not exists zntrs_invoice_num    varchar(64),
  add column if not exists zntrs_invoice_dt     date,
  add column if not exists zntrs_login          varchar(128),
  add column if not exists zntrs_sip            varchar(128),
  add column if not exists zntrs_balance_before numeric,
  add column if not exists zntrs_balance_after  numeric,
  add column if not exists zntrs_bill_num       varchar(64),
  add column if not exists zntrs_bill_dt        date,
  add column if not exists zntrs_bill_sum       numeric,
  add column if not exists zntrs_bill_rate      numeric,
  add column if not exists zntrs_bill_sum_curr  numeric,
  add column if not exists zntrs_client_name    varchar(256),
  add column if not exists zntrs_client_fio     varchar(256),
  add column if not exists zntrs_client_address varchar(1000),
  add column if not exists zntrs_is_for_process smallint,
  add column if not exists zntrs_is_processed   smallint,
  add column if not exists zntrs_is_corrected   smallint;
create index if not exists payment_file_lines_file_ix on payment_file_lines (payment_file_id, file_line_no);
create index if not exists payment_file_lines_doc_ix on payment_file_lines (payment_doc_id) where payment_doc_id is not null;
create index if not exists payment_file_lines_dup_ix on payment_file_lines (reestr_num, create_dt);
-- A line finds its account by the account's number: one index probe, not a scan of every account.
create index if not exists accounts_name_ix on accounts (name);

-- Staff read the files and lines; they change them through the routines below only.
grant select on payment_files, payment_file_lines to brovix_staff;
revoke insert, update, delete on payment_files, payment_file_lines from brovix_staff;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.name, v.code, v.verbs, 'Платежи'
  from (values ('Импорт файлов платежей', 'payment_files', 'CED'),
               ('Разноска импортированных платежей', 'payment_file_lines', 'E'),
               ('Регистрация ошибочного платежа', 'reg_unknown_payment', 'C')) v(name, code, verbs)
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = v.code);

-- Open lines: every state but the ones a person or a payment settled ("." not a payment; X, x, Y,
-- y linked; z a linked payment that went away later).
create or replace function import_payments.line_is_open(a_state varchar)
returns boolean
language sql immutable
as $$
  select a_state is null or a_state not in ('.', 'X', 'x', 'Y', 'y', 'z')
$$;

create or replace procedure import_payments.update_err_count(a_file_id bigint)
language sql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  update payment_files f
     set err_count = (select count(*) from payment_file_lines l
                       where l.payment_file_id = f.payment_file_id and import_payments.line_is_open(l.process_type))
   where f.payment_file_id = a_file_id
$$;
revoke execute on procedure import_payments.update_err_count(bigint) from public, brovix_staff;

-- Imports a file: the header and all its lines (a json array of objects named as the columns of
-- payment_file_lines) in the caller's transaction. A file with the same bytes for the same
-- payment system is refused with the earlier import named.
create or replace function import_payments.import_file(a_payment_code varchar, a_file_name varchar,
                                                       a_currency varchar, a_file_hash varchar, a_lines jsonb)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_code  varchar := coalesce(nullif(trim(a_payment_code), ''), 'U');
  v_prev  payment_files%rowtype;
  v_count integer;
  v_bad_line varchar;
  v_bad_sum varchar;
  a_file_id bigint;
begin
  perform bvx_rights.check('payment_files', 'C');
  if coalesce(trim(a_file_hash), '') = '' then
    perform raise_application_error(-20830, 'Не указана контрольная сумма файла');
  end if;
  if a_lines is null or jsonb_typeof(a_lines) <> 'array' then
    perform raise_application_error(-20831, 'Строки файла должны быть массивом');
  end if;
  if not exists (select 1 from payment_codes where payment_code = v_code) then
    perform raise_application_error(-20575, format('Неизвестная платёжная система "%s"', v_code));
  end if;
  select * into v_prev from payment_files where payment_code = v_code and file_hash = a_file_hash;
  if found then
    perform raise_application_error(-20832,
      format('Файл уже импортирован: "%s" от %s (ид. %s)', v_prev.name, to_char(v_prev.create_dt, 'DD.MM.YYYY HH24:MI'),
             v_prev.payment_file_id));
  end if;
  -- A line's sum is a finite number or none: "NaN" and the infinities read as numeric too.
  select coalesce(e.line ->> 'file_line_no', e.n::text), e.line ->> 'summ' into v_bad_line, v_bad_sum
    from jsonb_array_elements(a_lines) with ordinality e(line, n)
   where lower(trim(e.line ->> 'summ')) in ('nan', 'infinity', '+infinity', '-infinity', 'inf', '+inf', '-inf')
   order by e.n limit 1;
  if found then
    perform raise_application_error(-20829,
      format('Строка %s файла: сумма "%s" не является конечным числом', v_bad_line, v_bad_sum));
  end if;
  v_count := jsonb_array_length(a_lines);
  insert into payment_files (name, currency, rec_count, payment_code, file_hash, owner)
  values (left(coalesce(nullif(trim(a_file_name), ''), '?'), 256), nullif(trim(a_currency), ''), v_count, v_code,
          a_file_hash, bvx_current_personal_id())
  returning payment_file_id into a_file_id;
  -- A line the program could not read comes with the state "R" and its reason only; no other
  -- state is taken from the caller.
  insert into payment_file_lines (payment_file_id, file_line_no, process_type, err_msg, create_dt, reestr_num, oper_dt, summ, doc_dt, doc_no,
                                  client_guid, client_code, client_short_name, client_full_name, client_legal_addr,
                                  client_postal_addr, fio, addr, inn, kpp, rs, bik, bank_name, bank_bik, bank_r_acc,
                                  bank_c_acc, contract_guid, contract_code, contract, contract_begin_dt, payment_guid,
                                  account_no, payment_info, payment_type_name, document_guid, depart,
                                  zntrs_booking_date, zntrs_text, zntrs_debit, zntrs_credit, zntrs_value_date,
                                  zntrs_balance, zntrs_currency, zntrs_rate, zntrs_processed_sum, zntrs_invoice_num,
                                  zntrs_invoice_dt, zntrs_login, zntrs_sip, zntrs_balance_before, zntrs_balance_after,
                                  zntrs_bill_num, zntrs_bill_dt, zntrs_bill_sum, zntrs_bill_rate, zntrs_bill_sum_curr,
                                  zntrs_client_name, zntrs_client_fio, zntrs_client_address, zntrs_is_for_process,
                                  zntrs_is_processed, zntrs_is_corrected)
  select a_file_id, r.file_line_no, case when r.process_type = 'R' then 'R' end,
         case when r.process_type = 'R' then left(r.err_msg, 4000) end, r.create_dt, r.reestr_num, r.oper_dt, r.summ, r.doc_dt, r.doc_no,
         r.client_guid, r.client_code, r.client_short_name, r.client_full_name, r.client_legal_addr,
         r.client_postal_addr, r.fio, r.addr, r.inn, r.kpp, r.rs, r.bik, r.bank_name, r.bank_bik, r.bank_r_acc,
         r.bank_c_acc, r.contract_guid, r.contract_code, r.contract, r.contract_begin_dt, r.payment_guid,
         r.account_no, r.payment_info, r.payment_type_name, r.document_guid,
         nullif(nullif(trim(r.depart), ''), '0'),
         r.zntrs_booking_date, r.zntrs_text, r.zntrs_debit, r.zntrs_credit, r.zntrs_value_date,
         r.zntrs_balance, r.zntrs_currency, r.zntrs_rate, r.zntrs_processed_sum, r.zntrs_invoice_num,
         r.zntrs_invoice_dt, r.zntrs_login, r.zntrs_sip, r.zntrs_balance_before, r.zntrs_balance_after,
         r.zntrs_bill_num, r.zntrs_bill_dt, r.zntrs_bill_sum, r.zntrs_bill_rate, r.zntrs_bill_sum_curr,
         r.zntrs_client_name, r.zntrs_client_fio, r.zntrs_client_address, r.zntrs_is_for_process,
         r.zntrs_is_processed, r.zntrs_is_corrected
    from jsonb_populate_recordset(null::payment_file_lines, a_lines) r;
  call import_payments.update_err_count(a_file_id);
  return a_file_id;
end
$$;

-- One line: found, checked for duplicates and booked, or left with its state and message. The
-- line is locked and a line that has its payment is never booked again.
-- Called by the package's routines only, under their rights and search path; a file's run
-- hands over its file and payment system, read once for all its lines, and the account found by
-- the line's number (a_acc_found: looked up already, a_acc null when there is none).
drop procedure if exists import_payments.process_line(bigint, payment_files, payment_codes);
create or replace procedure import_payments.process_line(a_line_id bigint, a_file payment_files default null,
                                                        a_code payment_codes default null,
                                                        a_acc accounts default null, a_acc_found boolean default false)
language plpgsql
as $$
declare
  l        payment_file_lines%rowtype;
  f        payment_files%rowtype;
  pc       payment_codes%rowtype;
  v_acc    accounts%rowtype;
  v_client bigint;
  v_n      integer;
  v_doc    bigint;
begin
  select * into l from payment_file_lines where payment_file_line_id = a_line_id for update;
  -- A line the import could not read ("R") has nothing to book: it keeps its state and reason.
  if not found or l.payment_doc_id is not null or not import_payments.line_is_open(l.process_type)
     or l.process_type = 'R' then
    return;
  end if;
  if a_file.payment_file_id = l.payment_file_id then
    f := a_file;
    pc := a_code;
  else
    select * into f from payment_files where payment_file_id = l.payment_file_id;
    select * into pc from payment_codes where payment_code = f.payment_code;
  end if;
  -- The payment system's switches are tested on their own: a test joined to its query would
  -- start the query for every line, switched on or not.
  if pc.check_uniq_file_name = 1 then
    if exists (select 1 from payment_files o
                where o.payment_code = f.payment_code and o.name = f.name and o.payment_file_id < f.payment_file_id) then
      update payment_file_lines set process_type = 'W', err_msg = 'Файл с таким именем уже импортирован'
       where payment_file_line_id = a_line_id;
      return;
    end if;
  end if;
  if pc.check_uniq_payment = 1 then
    if exists (select 1 from payment_file_lines o join payment_files of on of.payment_file_id = o.payment_file_id
                where of.payment_code = f.payment_code and o.payment_file_line_id <> l.payment_file_line_id
                  and o.reestr_num = l.reestr_num and o.create_dt = l.create_dt and o.summ = l.summ
                  and o.payment_doc_id is not null) then
      update payment_file_lines set process_type = 'w', err_msg = 'Платёж с таким номером, датой и суммой уже зачтён'
       where payment_file_line_id = a_line_id;
      return;
    end if;
  end if;
  -- The account: by its number, else the contract's account, else the client's only account.
  if a_acc_found then
    v_acc := a_acc;
  elsif coalesce(trim(l.account_no), '') <> '' then
    select a.* into v_acc from accounts a where a.name = trim(l.account_no) order by a.account_id limit 1;
  end if;
  if v_acc.account_id is null and coalesce(trim(l.contract_code), '') <> '' then
    select cc.client_id into v_client from client_contracts cc
     where cc.export_code = trim(l.contract_code) or cc.ident = trim(l.contract_code)
     order by cc.contract_id limit 1;
    if v_client is null then
      update payment_file_lines set process_type = 'D', err_msg = 'Договор клиента не найден'
       where payment_file_line_id = a_line_id;
      return;
    end if;
    select a.* into v_acc from accounts a join client_contracts cc on cc.contract_id = a.contract_id
     where (cc.export_code = trim(l.contract_code) or cc.ident = trim(l.contract_code))
       and (f.currency is null or a.currency = f.currency)
     order by a.account_id limit 1;
  end if;
  if v_acc.account_id is null and v_client is null and coalesce(trim(l.client_code), '') <> '' then
    select c.client_id into v_client from clients c where c.code = trim(l.client_code) limit 1;
  end if;
  if v_acc.account_id is null then
    if v_client is null then
      update payment_file_lines set process_type = 'C', err_msg = 'Клиент не найден'
       where payment_file_line_id = a_line_id;
      return;
    end if;
    select count(*) into v_n from accounts a
     where a.client_id = v_client and (f.currency is null or a.currency = f.currency);
    if v_n = 1 then
      select a.* into v_acc from accounts a
       where a.client_id = v_client and (f.currency is null or a.currency = f.currency);
    else
      update payment_file_lines
         set process_type = case when exists (select 1 from clients c where c.client_id = v_client and c.physical = 1)
                                 then 'a' else 'A' end,
             err_msg = 'Необходимо выбрать балансовый счёт', client_id = v_client
       where payment_file_line_id = a_line_id;
      return;
    end if;
  end if;
  if f.currency is not null and v_acc.currency <> f.currency then
    update payment_file_lines set process_type = 'E', client_id = v_acc.client_id, account_id = v_acc.account_id,
           err_msg = format('Валюта файла (%s) не совпадает с валютой счёта (%s)', f.currency, v_acc.currency)
     where payment_file_line_id = a_line_id;
    return;
  end if;
  begin
    call reg_payment(v_acc.account_id, coalesce(l.create_dt, l.oper_dt, localtimestamp(0)), l.summ, v_acc.currency,
                     '2', left(coalesce(nullif(trim(l.payment_info), ''), 'Платёж из файла ' || f.name), 1000), true,
                     null, true, f.payment_code, 0, l.reestr_num);
    v_doc := bvx_payments.get_last_payment_doc_id();
    update payment_file_lines
       set process_type = 'x', err_msg = null, client_id = v_acc.client_id, account_id = v_acc.account_id,
           payment_doc_id = v_doc
     where payment_file_line_id = a_line_id;
  exception when others then
    update payment_file_lines
       set process_type = 'E', err_msg = left(sqlerrm, 4000), client_id = v_acc.client_id, account_id = v_acc.account_id
     where payment_file_line_id = a_line_id;
  end;
end
$$;
revoke execute on procedure import_payments.process_line(bigint, payment_files, payment_codes, accounts, boolean)
  from public, brovix_staff;

-- Books lines of a file's run that nothing can refuse, set-based: the same payment documents,
-- journal rows and links to open bills as reg_payment makes one line at a time, for lines whose
-- accounts have no promise to settle. The accounts are locked, in key order, before anything is
-- written, and their client and currency read under the lock; a line settled or changed meanwhile
-- is left to the line's own road. Any error takes the whole batch back (the caller's savepoint).
-- Called by process_file only, under its rights and search path.
create or replace procedure import_payments.book_lines(a_line_ids bigint[], a_account_ids bigint[], a_file_name varchar,
                                                       a_payment_code varchar, a_currency varchar, a_rate numeric)
language plpgsql
as $$
declare
  v_owner   bigint := bvx_current_personal_id();
  v_last    bigint;
  v_lines   bigint[];
  v_docs    bigint[];
  v_clients bigint[];
  v_accs    bigint[];
  v_owing   bigint[];
begin
  perform set_config('lock_timeout', '5s', true);
  perform 1 from payment_file_lines l where l.payment_file_line_id = any (a_line_ids)
   order by l.payment_file_line_id for update;
  perform 1 from accounts a where a.account_id = any (a_account_ids) order by a.account_id for no key update;
  with b as materialized (
    select s.*, nextval('payment_docs_seq') doc_id
      from (select l.payment_file_line_id line_id, a.account_id, a.client_id, a.currency,
                   coalesce(l.create_dt, l.oper_dt, localtimestamp(0)) dt, l.summ,
                   round(l.summ * a_rate / (100 + a_rate), coalesce(cu.minor_unit, 2)) nds,
                   nullif(trim(left(coalesce(nullif(trim(l.payment_info), ''), 'Платёж из файла ' || a_file_name), 1000)), '') nm,
                   nullif(trim(l.reestr_num), '') tno
              from unnest(a_line_ids, a_account_ids) c(line_id, account_id)
              -- Each line and account by its key, whatever the statistics of the lines a run
              -- has just imported and another taken back say of the table's size.
              cross join lateral (select l.* from payment_file_lines l where l.payment_file_line_id = c.line_id offset 0) l
              cross join lateral (select a.* from accounts a where a.account_id = c.account_id offset 0) a
              join currencies cu on cu.currency = a.currency
             where l.payment_doc_id is null and import_payments.line_is_open(l.process_type)
               and l.process_type is distinct from 'R' and l.summ > 0 and l.summ < 'Infinity'
               and a.name = trim(l.account_no) and (a_currency is null or a.currency = a_currency)
             order by l.file_line_no, l.payment_file_line_id) s
  ), d as (
    insert into payment_docs (payment_doc_id, account_id, client_id, payment_dt, payment_sum, nds_sum, currency, payment_type,
                              payment_code, name, is_advance, is_auto_reg, transaction_no, owner)
    select b.doc_id, b.account_id, b.client_id, b.dt, b.summ - b.nds, b.nds, b.currency, '2', nullif(trim(a_payment_code), ''),
           b.nm, 0, 1, b.tno, v_owner
      from b order by b.doc_id
  ), j as (
    insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark, payment_doc_id, owner)
    select b.account_id, 'I', 0, b.dt, b.summ, b.nm, b.doc_id, v_owner from b order by b.doc_id
  )
  select array_agg(b.line_id order by b.doc_id), array_agg(b.doc_id order by b.doc_id),
         array_agg(b.client_id order by b.doc_id), array_agg(b.account_id order by b.doc_id), max(b.doc_id)
    into v_lines, v_docs, v_clients, v_accs, v_last
    from b;
  -- Line by line by its key: a join of the lines to the batch's rows was planned from statistics
  -- that took the table for empty, as a scan of every line for each booked one.
  for i in 1 .. coalesce(cardinality(v_lines), 0) loop
    update payment_file_lines
       set process_type = 'x', err_msg = null, client_id = v_clients[i], account_id = v_accs[i], payment_doc_id = v_docs[i]
     where payment_file_line_id = v_lines[i];
  end loop;
  -- The payments of clients with open bills are linked to them as reg_payment links each, in
  -- the lines' order: a payment's links depend on the bills left open by those before it only.
  select array_agg(x.client_id) into v_owing
    from (select distinct u.client_id from unnest(v_clients) u(client_id)) x
   where exists (select 1 from bills b where b.client_id = x.client_id and b.total_sum > b.payed_sum)
      or exists (select 1 from client_contracts cc join bills b on b.contract_id = cc.contract_id and b.client_id is null
                  where cc.client_id = x.client_id and b.total_sum > b.payed_sum);
  if v_owing is not null then
    for i in 1 .. cardinality(v_docs) loop
      if v_clients[i] = any (v_owing) then
        perform bvx_payments.auto_link(v_docs[i], true);
      end if;
    end loop;
  end if;
  if v_last is not null then
    perform set_config('bvx.last_payment_doc_id', v_last::text, false);
  end if;
end
$$;
revoke execute on procedure import_payments.book_lines(bigint[], bigint[], varchar, varchar, varchar, numeric)
  from public, brovix_staff;

-- Processes every open line of a file; the file's count of open lines follows. The lines'
-- accounts are found by their numbers in one statement before any is booked (each line's own
-- look-up read through the versions its run's bookings left on the account), the VAT rate is
-- read once for all the lines, the lines that nothing can refuse are booked in batches before
-- the others one by one, and the journal's month totals and the accounts' balances are added up
-- once when the last line is booked.
create or replace procedure import_payments.process_file(a_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  r      record;
  v_file payment_files%rowtype;
  v_code payment_codes%rowtype;
  v_rate numeric;
  v_batch boolean := true;
  v_ids  bigint[];
  v_accs bigint[];
begin
  perform bvx_rights.check('payment_file_lines', 'E');
  select * into v_file from payment_files where payment_file_id = a_file_id for update;
  if not found then
    perform raise_application_error(-20833, format('Файл платежей %s не найден', a_file_id));
  end if;
  -- A closed statement is settled: its lines are not booked again.
  if v_file.zntrs_is_closed = 1 then
    return;
  end if;
  select * into v_code from payment_codes where payment_code = v_file.payment_code;
  perform bvx_balances.defer_journal_upkeep();
  insert into payment_run_rates (xact_id, nds_rate)
  values (pg_current_xact_id(), coalesce(bvx_to_int(get_global_param('payment_nds_percent'), 20), 0))
  on conflict (xact_id) do update set nds_rate = excluded.nds_rate
  returning nds_rate into v_rate;
  -- What reg_payment would refuse for every line (the right, the payment type, a file of a name
  -- seen before) leaves the batches out: each line then gets its own refusal below.
  begin
    perform bvx_rights.check('reg_payment', 'C');
  exception when others then
    v_batch := false;
  end;
  if not exists (select 1 from payment_types where payment_type = '2')
     or (v_code.check_uniq_file_name = 1
         and exists (select 1 from payment_files o where o.payment_code = v_file.payment_code and o.name = v_file.name
                        and o.payment_file_id < v_file.payment_file_id)) then
    v_batch := false;
  end if;
  -- The lines found by their account's number and free of what only the line's own road does
  -- (a promise to settle, a possible duplicate) are booked in batches, in the lines' order; a
  -- batch that fails leaves its lines open for that road.
  if v_batch then
    for v_ids, v_accs in
      with l as materialized (
             select l.payment_file_line_id, l.file_line_no, l.reestr_num, l.create_dt, l.summ, a.account_id, a.client_id,
                    count(*) over (partition by l.reestr_num, l.create_dt, l.summ) same
               from payment_file_lines l
               join lateral (select a.account_id, a.client_id, a.currency from accounts a where a.name = trim(l.account_no)
                              order by a.account_id limit 1) a on true
              where l.payment_file_id = a_file_id and l.payment_doc_id is null
                and import_payments.line_is_open(l.process_type) and l.process_type is distinct from 'R'
                and l.summ > 0 and l.summ < 'Infinity' and (v_file.currency is null or a.currency = v_file.currency)),
           own as materialized (
             select x.account_id
               from (select distinct l.account_id from l) x
              where exists (select 1 from account_promises p where p.account_id = x.account_id)),
           c as (
             select l.payment_file_line_id, l.account_id,
                    (row_number() over (order by l.file_line_no, l.payment_file_line_id) - 1) / 2000 chunk
               from l
              where l.account_id not in (select own.account_id from own)
                and (v_code.check_uniq_payment is distinct from 1 or l.reestr_num is null or l.create_dt is null
                     or (l.same = 1
                         and not exists (select 1 from payment_file_lines o join payment_files f on f.payment_file_id = o.payment_file_id
                                          where f.payment_code = v_file.payment_code and o.reestr_num = l.reestr_num
                                            and o.create_dt = l.create_dt and o.summ = l.summ and o.payment_doc_id is not null))))
      select array_agg(c.payment_file_line_id order by c.payment_file_line_id), array_agg(c.account_id order by c.payment_file_line_id)
        from c group by c.chunk order by c.chunk
    loop
      begin
        call import_payments.book_lines(v_ids, v_accs, v_file.name, v_file.payment_code, v_file.currency, v_rate);
      exception when others then
        null;
      end;
    end loop;
  end if;
  for r in with l as materialized (
             select l.payment_file_line_id, l.file_line_no, a.acc, coalesce(trim(l.account_no), '') <> '' as found
               from payment_file_lines l
               left join lateral (select a from accounts a where a.name = trim(l.account_no)
                                   order by a.account_id limit 1) a(acc) on true
              where l.payment_file_id = a_file_id and l.payment_doc_id is null
                and import_payments.line_is_open(l.process_type))
           select * from l order by l.file_line_no, l.payment_file_line_id
  loop
    call import_payments.process_line(r.payment_file_line_id, v_file, v_code, r.acc, r.found);
  end loop;
  delete from payment_run_rates where xact_id = pg_current_xact_id();
  perform bvx_balances.flush_journal_upkeep();
  call import_payments.update_err_count(a_file_id);
end
$$;

-- The lines of a closed statement are settled: no routine changes them.
create or replace procedure import_payments.check_line_editable(a_line_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if exists (select 1 from payment_file_lines l join payment_files f on f.payment_file_id = l.payment_file_id
              where l.payment_file_line_id = a_line_id and f.zntrs_is_closed = 1) then
    perform raise_application_error(-20858, 'Файл закрыт: его строки не изменяются');
  end if;
end
$$;
revoke execute on procedure import_payments.check_line_editable(bigint) from public;

-- One line again (the forced processing of the lines frame).
create or replace procedure import_payments.process_file_line(a_line_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_file bigint;
begin
  perform bvx_rights.check('payment_file_lines', 'E');
  call import_payments.check_line_editable(a_line_id);
  select payment_file_id into v_file from payment_file_lines where payment_file_line_id = a_line_id;
  if v_file is null then
    perform raise_application_error(-20834, format('Строка файла платежей %s не найдена', a_line_id));
  end if;
  perform 1 from payment_files where payment_file_id = v_file for update;
  call import_payments.process_line(a_line_id);
  call import_payments.update_err_count(v_file);
end
$$;

-- Books a line onto the account a person chose ("Зачесть клиенту"). The currency, when given,
-- must be the account's, and a file with a currency takes accounts of that currency only.
create or replace procedure import_payments.reg_imp_payment(a_line_id bigint, a_client_id bigint, a_currency varchar,
                                                            a_account_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  l     payment_file_lines%rowtype;
  f     payment_files%rowtype;
  v_acc accounts%rowtype;
begin
  perform bvx_rights.check('payment_file_lines', 'E');
  call import_payments.check_line_editable(a_line_id);
  select * into l from payment_file_lines where payment_file_line_id = a_line_id for update;
  if not found then
    perform raise_application_error(-20834, format('Строка файла платежей %s не найдена', a_line_id));
  end if;
  if l.payment_doc_id is not null or not import_payments.line_is_open(l.process_type) then
    perform raise_application_error(-20835, 'Платёж по этой строке уже зачтён или строка помечена');
  end if;
  if l.process_type = 'R' then
    perform raise_application_error(-20835, 'Строка файла не прочитана: зачесть по ней нечего');
  end if;
  select * into f from payment_files where payment_file_id = l.payment_file_id;
  select * into v_acc from accounts where account_id = a_account_id;
  if not found then
    perform raise_application_error(-20502, format('Балансовый счёт %s не найден в БД', a_account_id));
  end if;
  if a_client_id is not null and v_acc.client_id <> a_client_id then
    perform raise_application_error(-20836, 'Балансовый счёт принадлежит другому клиенту');
  end if;
  if (f.currency is not null and v_acc.currency <> f.currency)
     or (nullif(trim(a_currency), '') is not null and v_acc.currency <> trim(a_currency)) then
    perform raise_application_error(-20837, 'Валюта счёта не совпадает с валютой платежа');
  end if;
  call reg_payment(v_acc.account_id, coalesce(l.create_dt, l.oper_dt, localtimestamp(0)), l.summ, v_acc.currency,
                   '2', left(coalesce(nullif(trim(l.payment_info), ''), 'Платёж из файла ' || f.name), 1000), true,
                   null, true, f.payment_code, 0, l.reestr_num);
  update payment_file_lines
     set process_type = 'X', err_msg = null, client_id = v_acc.client_id, account_id = v_acc.account_id,
         payment_doc_id = bvx_payments.get_last_payment_doc_id()
   where payment_file_line_id = a_line_id;
  call import_payments.update_err_count(l.payment_file_id);
end
$$;

-- Marks a line as not a payment.
create or replace procedure import_payments.mark_non_payment(a_line_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_file bigint;
begin
  perform bvx_rights.check('payment_file_lines', 'E');
  call import_payments.check_line_editable(a_line_id);
  update payment_file_lines set process_type = '.', err_msg = null
   where payment_file_line_id = a_line_id and payment_doc_id is null
  returning payment_file_id into v_file;
  if v_file is null then
    perform raise_application_error(-20838, 'Строку с зачтённым платежом нельзя пометить');
  end if;
  call import_payments.update_err_count(v_file);
end
$$;

-- Deletes a file with its lines; a file whose lines made payments stays.
create or replace procedure import_payments.delete_file(a_file_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('payment_files', 'D');
  perform 1 from payment_files where payment_file_id = a_file_id for update;
  -- A closed statement stays; a list of files to delete passes over it.
  if exists (select 1 from payment_files where payment_file_id = a_file_id and zntrs_is_closed = 1) then
    return;
  end if;
  if exists (select 1 from payment_file_lines where payment_file_id = a_file_id and payment_doc_id is not null) then
    perform raise_application_error(-20840, 'По строкам файла зарегистрированы платежи: файл не удаляется');
  end if;
  delete from payment_files where payment_file_id = a_file_id;
end
$$;

-- A procedure a payment system names (up_method, ap_method): only in the schemas allowed for
-- them, only with the signature the program calls, resolved to its catalogue identity. The name
-- is data; the caller runs the returned identity with binds.
create or replace function import_payments.resolve_method(a_name varchar, a_kind varchar)
returns regprocedure
language plpgsql
stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_schema text;
  v_proc   text;
  v_args   text;
  v_oid    oid;
begin
  if a_name is null or a_name !~ '^[A-Za-z_][A-Za-z0-9_]*\.[A-Za-z_][A-Za-z0-9_]*$' then
    perform raise_application_error(-20841, format('Недопустимое имя процедуры: "%s"', coalesce(a_name, '')));
  end if;
  v_schema := lower(split_part(a_name, '.', 1));
  v_proc := lower(split_part(a_name, '.', 2));
  if v_schema not in ('import_payments', 'zntrs_imp_payms') then
    perform raise_application_error(-20842, format('Процедура "%s" вне разрешённых схем', a_name));
  end if;
  v_args := case a_kind when 'U' then 'bigint, character varying, character varying, bytea'
                        when 'A' then 'bigint, bigint' end;
  if v_args is null then
    perform raise_application_error(-20843, 'Неизвестный вид процедуры');
  end if;
  select p.oid into v_oid
    from pg_proc p join pg_namespace n on n.oid = p.pronamespace
   where n.nspname = v_schema and p.proname = v_proc and p.prokind = 'p'
     and oidvectortypes(p.proargtypes) = v_args;
  if v_oid is null then
    perform raise_application_error(-20844, format('Процедура "%s(%s)" не найдена', a_name, v_args));
  end if;
  return v_oid::regprocedure;
end
$$;

-- Runs a payment system's analysis procedure on a file or one of its lines.
create or replace procedure import_payments.run_analysis(a_file_id bigint, a_line_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_proc regprocedure;
  v_name text;
begin
  perform bvx_rights.check('payment_file_lines', 'E');
  if exists (select 1 from payment_files where payment_file_id = a_file_id and zntrs_is_closed = 1) then
    perform raise_application_error(-20857, 'Файл закрыт: анализ не выполняется');
  end if;
  select pc.ap_method into v_name from payment_files f join payment_codes pc on pc.payment_code = f.payment_code
   where f.payment_file_id = a_file_id;
  if coalesce(trim(v_name), '') = '' then
    perform raise_application_error(-20845, 'У платёжной системы файла нет процедуры анализа');
  end if;
  v_proc := import_payments.resolve_method(trim(v_name), 'A');
  execute format('call %s.%I($1, $2)',
                 (select quote_ident(n.nspname) from pg_proc p join pg_namespace n on n.oid = p.pronamespace
                   where p.oid = v_proc),
                 (select p.proname from pg_proc p where p.oid = v_proc))
    using a_file_id, a_line_id;
  call import_payments.update_err_count(a_file_id);
end
$$;

-- Hands a whole file to the payment system's upload procedure; the new file's id comes back.
-- Files above the limit are refused before the procedure sees them.
create or replace function import_payments.upload_file(a_payment_code varchar, a_file_name varchar, a_file_body bytea)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_proc regprocedure;
  v_name text;
  a_file_id bigint;
begin
  perform bvx_rights.check('payment_files', 'C');
  select up_method into v_name from payment_codes where payment_code = a_payment_code;
  if coalesce(trim(v_name), '') = '' then
    perform raise_application_error(-20846, 'У платёжной системы нет процедуры загрузки файла');
  end if;
  if octet_length(a_file_body) > 64 * 1024 * 1024 then
    perform raise_application_error(-20847, 'Файл больше 64 МБ не загружается');
  end if;
  v_proc := import_payments.resolve_method(trim(v_name), 'U');
  execute format('call %s.%I(null, $1, $2, $3)',
                 (select quote_ident(n.nspname) from pg_proc p join pg_namespace n on n.oid = p.pronamespace
                   where p.oid = v_proc),
                 (select p.proname from pg_proc p where p.oid = v_proc))
    into a_file_id using a_payment_code, a_file_name, a_file_body;
  if a_file_id is null then
    perform raise_application_error(-20848, 'Процедура загрузки не вернула ид. файла');
  end if;
  return a_file_id;
end
$$;

-- The statement's editable figures: of a closed file only its closing mark changes.
create or replace procedure import_payments.set_file_statement(a_file_id bigint, a_upload_dt timestamp, a_num bigint,
                                                               a_rate numeric, a_is_closed bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  f payment_files%rowtype;
begin
  perform bvx_rights.check('payment_files', 'E');
  select * into f from payment_files where payment_file_id = a_file_id for update;
  if not found then
    perform raise_application_error(-20833, format('Файл платежей %s не найден', a_file_id));
  end if;
  if a_rate is not null and a_rate <= 0 then
    perform raise_application_error(-20856, 'Курс должен быть больше нуля');
  end if;
  if f.zntrs_is_closed = 1 then
    update payment_files set zntrs_is_closed = case when coalesce(a_is_closed, 0) <> 0 then 1 else 0 end
     where payment_file_id = a_file_id;
  else
    update payment_files
       set zntrs_upload_dt = a_upload_dt, zntrs_num = a_num, zntrs_rate = a_rate,
           zntrs_is_closed = case when coalesce(a_is_closed, 0) <> 0 then 1 else 0 end
     where payment_file_id = a_file_id;
  end if;
end
$$;
revoke execute on procedure import_payments.set_file_statement(bigint, timestamp, bigint, numeric, bigint) from public;
grant execute on procedure import_payments.set_file_statement(bigint, timestamp, bigint, numeric, bigint) to brovix_staff;

-- A line's statement figures edited by hand (the bank statement edition): only the figures a
-- person may correct, never of a closed file; a change of any but the processing mark marks the
-- line corrected.
create or replace procedure import_payments.set_line_statement(a_line_id bigint, a_field varchar, a_value varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  l payment_file_lines%rowtype;
  n payment_file_lines%rowtype;
  v_text varchar := nullif(trim(a_value), '');
  v_num numeric;
  v_date date;
begin
  perform bvx_rights.check('payment_file_lines', 'E');
  select * into l from payment_file_lines where payment_file_line_id = a_line_id for update;
  if not found then
    perform raise_application_error(-20834, format('Строка файла платежей %s не найдена', a_line_id));
  end if;
  call import_payments.check_line_editable(a_line_id);
  if a_field in ('zntrs_processed_sum', 'zntrs_rate', 'zntrs_bill_rate', 'zntrs_is_for_process') then
    begin
      v_num := v_text::numeric;
    exception when invalid_text_representation then
      perform raise_application_error(-20859, format('Значение "%s" не является числом', a_value));
    end;
    if a_field in ('zntrs_rate', 'zntrs_bill_rate') and v_num <= 0 then
      perform raise_application_error(-20856, 'Курс должен быть больше нуля');
    end if;
  elsif a_field in ('zntrs_invoice_dt', 'zntrs_bill_dt') then
    begin
      v_date := to_date(v_text, 'DD.MM.YYYY');
    exception when others then
      perform raise_application_error(-20859, format('Значение "%s" не является датой ДД.ММ.ГГГГ', a_value));
    end;
  elsif a_field not in ('zntrs_invoice_num', 'zntrs_login', 'zntrs_sip', 'zntrs_bill_num') then
    perform raise_application_error(-20860, format('Поле %s строки выписки не изменяется', a_field));
  end if;
  begin
    update payment_file_lines
       set zntrs_processed_sum = case a_field when 'zntrs_processed_sum' then v_num else zntrs_processed_sum end,
           zntrs_rate = case a_field when 'zntrs_rate' then v_num else zntrs_rate end,
           zntrs_bill_rate = case a_field when 'zntrs_bill_rate' then v_num else zntrs_bill_rate end,
           zntrs_invoice_dt = case a_field when 'zntrs_invoice_dt' then v_date else zntrs_invoice_dt end,
           zntrs_bill_dt = case a_field when 'zntrs_bill_dt' then v_date else zntrs_bill_dt end,
           zntrs_invoice_num = case a_field when 'zntrs_invoice_num' then v_text else zntrs_invoice_num end,
           zntrs_login = case a_field when 'zntrs_login' then v_text else zntrs_login end,
           zntrs_sip = case a_field when 'zntrs_sip' then v_text else zntrs_sip end,
           zntrs_bill_num = case a_field when 'zntrs_bill_num' then v_text else zntrs_bill_num end,
           zntrs_is_for_process = case a_field when 'zntrs_is_for_process'
                                  then case when coalesce(v_num, 0) <> 0 then 1 else 0 end else zntrs_is_for_process end
     where payment_file_line_id = a_line_id
    returning * into n;
  exception when string_data_right_truncation then
    perform raise_application_error(-20859, format('Значение "%s" длиннее, чем поле допускает', a_value));
  end;
  -- The processing mark is no correction of the statement.
  if a_field <> 'zntrs_is_for_process' and to_jsonb(l) -> a_field is distinct from to_jsonb(n) -> a_field then
    update payment_file_lines set zntrs_is_corrected = 1 where payment_file_line_id = a_line_id;
  end if;
end
$$;
revoke execute on procedure import_payments.set_line_statement(bigint, varchar, varchar) from public;
grant execute on procedure import_payments.set_line_statement(bigint, varchar, varchar) to brovix_staff;

grant execute on function import_payments.line_is_open(varchar) to brovix_staff;
grant execute on function import_payments.import_file(varchar, varchar, varchar, varchar, jsonb),
                          import_payments.upload_file(varchar, varchar, bytea) to brovix_staff;
revoke execute on function import_payments.resolve_method(varchar, varchar) from public;
