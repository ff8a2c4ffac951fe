-- Payment documents of a client made from its charges: the document record, its states, links
-- and the server's log of document runs; making (also as a calculation the caller rolls back),
-- deleting and re-issuing documents. A charge (soper) is billed once: the entry that bills it is
-- written into it, and a re-issue or a delete frees it again in the same transaction.

alter table bills
  add column if not exists client_id         bigint references clients,
  add column if not exists service_group_ids varchar(4000),
  add column if not exists nds_sum           numeric not null default 0,
  add column if not exists nds_usage         smallint not null default 1 check (nds_usage in (0, 1)),
  add column if not exists payed_sum         numeric not null default 0,
  add column if not exists currency          varchar(3) references currencies,
  add column if not exists account_id        bigint references accounts,
  add column if not exists storno_bill_id    bigint references bills,
  add column if not exists is_manual         smallint not null default 0 check (is_manual in (0, 1)),
  add column if not exists remark            varchar(2000),
  add column if not exists o_bill_date       timestamp(0) not null default localtimestamp(0),
  -- The grouping index of the entries it bills (their template's doc_no); null: none.
  add column if not exists doc_no            bigint;
-- Storno and corrected documents share the period of the one they replace: what keeps a run from
-- billing twice is the charge marked with its entry, not the period.
alter table bills drop constraint if exists bills_service_group_id_doc_type_id_begin_date_end_date_key;
create index if not exists bills_service_group_ix on bills (service_group_id, doc_type_id, begin_date);
create index if not exists bills_client_ix on bills (client_id, bill_date);
create index if not exists bills_storno_ix on bills (storno_bill_id);

-- A numbered document is cancelled by a storno, never deleted; its re-issue under a type that
-- keeps the number carries the cancelled one's number and names it here. A number is its type's
-- once, but for such a re-issue beside the document it replaces.
alter table bills add column if not exists number_of bigint references bills;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_indexes i
                  where i.schemaname = 'brovix' and i.indexname = 'bills_num_ux' and i.indexdef like '%number_of IS NULL%') then
    drop index if exists brovix.bills_num_ux;
    create unique index bills_num_ux on brovix.bills (doc_type_id, bill_number) where number_of is null;
  end if;
end
$$;
-- A document numbered anew, or given another number, is no longer the one whose number it kept.
create or replace function bvx_bills_number_of()
returns trigger
language plpgsql
as $$
begin
  if new.number_of is not null
     and new.bill_number is distinct from (select b.bill_number from brovix.bills b where b.bill_id = new.number_of) then
    new.number_of := null;
  end if;
  return new;
end
$$;
drop trigger if exists bills_number_of_t on bills;
create trigger bills_number_of_t before insert or update of bill_number, number_of on bills
  for each row execute function bvx_bills_number_of();

-- The settings of a document type the making reads: VAT included in the charges (1) or added on
-- top (0) at nds_rate percent; a re-issued document keeps its number (1) or takes a new one (0).
alter table doc_types
  add column if not exists nds_usage           smallint not null default 1 check (nds_usage in (0, 1)),
  add column if not exists nds_rate            numeric not null default 20 check (nds_rate >= 0),
  add column if not exists remake_keeps_number smallint not null default 1 check (remake_keeps_number in (0, 1));

-- The lines of a document: one per entry type, summing the charges that carry its id.
alter table doc_entries
  add column if not exists entry_type_id bigint references bill_entry_types,
  add column if not exists sort_order    bigint,
  add column if not exists value_name    varchar(32),
  add column if not exists value_sum     numeric,
  add column if not exists nds_sum       numeric not null default 0,
  add column if not exists is_incorrect  smallint not null default 0 check (is_incorrect in (0, 1));
alter table doc_entries drop constraint if exists doc_entries_bill_id_fkey;
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint k where k.conrelid = 'doc_entries'::regclass and k.conname = 'doc_entries_bill_id_fkey') then
    alter table doc_entries add constraint doc_entries_bill_id_fkey foreign key (bill_id) references bills on delete cascade;
  end if;
end
$$;
create index if not exists doc_entries_bill_ix on doc_entries (bill_id);
create index if not exists joper_bill_ix on joper (bill_id);

create sequence if not exists bill_state_types_seq;
create table if not exists bill_state_types (
  bill_state_type_id bigint primary key default nextval('bill_state_types_seq'),
  code               varchar(32) not null unique,
  name               varchar(256) not null
);
insert into bill_state_types (code, name) values
  ('PRINTED', 'Напечатан'), ('REGISTERED', 'Зарегистрирован'), ('SENT', 'Отправлен'), ('PAYED', 'Оплачен'),
  ('SOMEPAYED', 'Частично оплачен'), ('RECEIVED', 'Получен'), ('STORNED', 'Сторнирован'),
  ('RETURNED', 'Возвращен'), ('EXPORTED', 'Выгружен'), ('DELETED', 'Удален'), ('PROCESSED', 'Обработан')
on conflict (code) do nothing;

create table if not exists bill_states (
  bill_id            bigint not null references bills on delete cascade,
  bill_state_type_id bigint not null references bill_state_types,
  create_dt          timestamp(0) not null default localtimestamp(0),
  personal_id        bigint,
  primary key (bill_id, bill_state_type_id)
);

-- A secondary or corrected document names the one it was made from.
create table if not exists bill_refs (
  bill_id     bigint not null references bills on delete cascade,
  ref_bill_id bigint not null references bills on delete cascade,
  primary key (bill_id, ref_bill_id),
  check (bill_id <> ref_bill_id)
);
create index if not exists bill_refs_ref_ix on bill_refs (ref_bill_id);

-- The server's events about documents; job_id groups the events of one run of a connection.
create sequence if not exists event_log_bills_seq;
create table if not exists event_log_bills (
  event_log_bill_id bigint primary key default nextval('event_log_bills_seq'),
  job_id            bigint,
  bill_id           bigint,
  event_level       char(1) not null default '0',
  event_dt          timestamp(0) not null default localtimestamp(0),
  description       varchar(4000)
);
create index if not exists event_log_bills_job_ix on event_log_bills (job_id);

-- The jobs of the last operation of this connection, as the log screens read them.
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('bills_log_tmp', 'job_id bigint', 'preserve rows')
on conflict (table_name) do nothing;

revoke insert, update, delete on bills, doc_entries, bill_states, bill_refs, event_log_bills from brovix_staff;

create or replace function bvx_bill_has_state(a_bill_id bigint, a_code varchar)
returns boolean
language sql stable
as $$
  select exists (select 1 from bill_states s join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id
                  where s.bill_id = a_bill_id and t.code = a_code)
$$;

-- Why a document may not be deleted or re-issued, or null when it may: paid (partly or wholly),
-- cancelled by a storno, or a storno document itself.
create or replace function bvx_bill_locked_reason(a_bill_id bigint)
returns varchar
language sql stable
as $$
  select case
           when b.payed_sum <> 0 or bvx_bill_has_state(b.bill_id, 'PAYED') or bvx_bill_has_state(b.bill_id, 'SOMEPAYED')
             then format('Документ %s оплачен', coalesce(b.bill_number, '#' || b.bill_id))
           when b.storno_bill_id is not null
             then format('Документ %s является сторнирующим', coalesce(b.bill_number, '#' || b.bill_id))
           when bvx_bill_has_state(b.bill_id, 'STORNED') or exists (select 1 from bills s where s.storno_bill_id = b.bill_id)
             then format('Документ %s сторнирован', coalesce(b.bill_number, '#' || b.bill_id))
         end
    from bills b where b.bill_id = a_bill_id
$$;

-- The job of this connection's run (the caller made the session's temporary tables).
create or replace function bvx_bill.log_job()
returns bigint
language plpgsql
as $$
declare
  v_job bigint;
begin
  select max(job_id) into v_job from bills_log_tmp;
  if v_job is null then
    v_job := nextval('event_log_bills_seq');
    insert into bills_log_tmp (job_id) values (v_job);
  end if;
  return v_job;
end
$$;

create or replace procedure bvx_bill.log(a_bill_id bigint, a_level char, a_text varchar)
language plpgsql
as $$
begin
  insert into event_log_bills (job_id, bill_id, event_level, description)
  values (bvx_bill.log_job(), a_bill_id, a_level, a_text);
end
$$;

-- The entry group that makes the lines of a document type for a service group: that of the
-- nearest level that has one (service group, contract, client, client group, default), of the
-- group's service class before one without a class.
create or replace function bvx_bill.entry_group(a_doc_type_id bigint, a_service_group_id bigint, a_service_class varchar)
returns bigint
language sql stable
as $$
  select g.doc_entry_group_id
    from service_groups sg
    join client_contracts cc on cc.contract_id = sg.contract_id
    join clients c on c.client_id = cc.client_id
    join doc_entry_groups g on g.doc_type_id = a_doc_type_id
   where sg.service_group_id = a_service_group_id
     and (g.service_class is null or g.service_class = a_service_class)
     and (g.service_group_id = sg.service_group_id
          or (g.service_group_id is null and g.contract_id = sg.contract_id)
          or (g.service_group_id is null and g.contract_id is null and g.client_id = cc.client_id)
          or (g.service_group_id is null and g.contract_id is null and g.client_id is null
              and g.client_group_id in (sg.client_group_id, c.client_group_id))
          or (g.service_group_id is null and g.contract_id is null and g.client_id is null and g.client_group_id is null))
   order by case when g.service_group_id is not null then 1 when g.contract_id is not null then 2
                 when g.client_id is not null then 3 when g.client_group_id = sg.client_group_id then 4
                 when g.client_group_id is not null then 5 else 6 end,
            g.service_class nulls last, g.doc_entry_group_id
   limit 1
$$;
