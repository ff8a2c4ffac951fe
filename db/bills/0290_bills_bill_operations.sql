insert into bill_state_types (code, name) values ('STORNO_REPLACED', 'Заменен')
on conflict (code) do nothing;

-- The entries of the source document that a secondary document of a type leaves out; filled by
-- the secondary-documents dialog for the one operation of this session.
insert into bvx_temp_table_defs (table_name, columns, on_commit) values
  ('bill_entries_doc_type_refs_exc', 'bill_entry_id bigint, doc_type_id bigint', 'preserve rows')
on conflict (table_name) do nothing;

-- One counter per registry prefix: two clerks never get the same number.
create table if not exists bill_registry_counters (
  prefix     varchar(64) primary key,
  last_value bigint not null default 0 check (last_value >= 0)
);
revoke insert, update, delete on bill_registry_counters from brovix_staff;
create unique index if not exists bill_registries_name_ux on bill_registries (name);

-- A new job for the protocol of one operation; the routines below log under it.
create or replace procedure bvx_bill.start_operation()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  call brovix.bvx_create_temp_tables();
  delete from bills_log_tmp;
  delete from bill_entries_doc_type_refs_exc;
  perform bvx_bill.log_job();
end
$$;

-- The protocol of the current job.
create or replace function bvx_bill.operation_log()
returns table (event_log_bill_id bigint, job_id bigint, bill_id bigint, event_level char, event_dt timestamp,
               description varchar)
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return query
    select e.event_log_bill_id, e.job_id, e.bill_id, e.event_level, e.event_dt::timestamp, e.description::varchar
      from event_log_bills e where e.job_id in (select t.job_id from bills_log_tmp t)
     order by e.event_log_bill_id;
end
$$;

-- Leaves the entries of the source document out of secondary documents of a type.
create or replace procedure bvx_bill.exclude_entries(a_entry_ids bigint[], a_doc_type_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  delete from bill_entries_doc_type_refs_exc;
  insert into bill_entries_doc_type_refs_exc (bill_entry_id, doc_type_id)
  select distinct u.id, a_doc_type_id from unnest(a_entry_ids) u(id) where u.id is not null;
end
$$;

-- In plpgsql, so that its plan is kept for the session: the operations call it once a document.
create or replace function bvx_bill.doc_name(a_bill_id bigint)
returns varchar
language plpgsql stable
as $$
begin
  return (select dt.name || ' ' || coalesce('№ ' || b.bill_number, '#' || b.bill_id) || ' от ' || to_char(b.bill_date, 'dd.mm.yyyy')
            from bills b join doc_types dt on dt.doc_type_id = b.doc_type_id where b.bill_id = a_bill_id);
end
$$;

-- A new document like a_src of type a_doc_type_id with the given entries of a_src (null: all),
-- the sums those entries give; not numbered, without states. The caller links and logs it.
create or replace function bvx_bill.clone_bill(a_src bigint, a_doc_type_id bigint, a_bill_date timestamp,
                                               a_entry_ids bigint[], a_service_group_id bigint, a_number varchar)
returns bigint
language plpgsql
as $$
declare
  b bills%rowtype;
  v_id bigint;
  v_total numeric;
  v_nds numeric;
begin
  select * into b from bills where bill_id = a_src;
  -- The totals of the lines copied, written with the document: an update after the lines would
  -- write its row twice and log a change of a document just made.
  select coalesce(sum(coalesce(e.total_sum_c, e.amount)), 0), coalesce(sum(coalesce(e.nds_sum_c, e.nds_sum)), 0)
    into v_total, v_nds
    from doc_entries e
   where e.bill_id = a_src and (a_entry_ids is null or e.doc_entry_id = any (a_entry_ids));
  insert into bills (client_id, contract_id, service_group_id, service_group_ids, doc_type_id, oper_code, currency,
                     account_id, bill_group_id, bill_base, bill_number, remark, bill_date, begin_date, end_date,
                     nds_usage, is_manual, total_sum, nds_sum)
  values (b.client_id, b.contract_id, coalesce(a_service_group_id, b.service_group_id),
          case when a_service_group_id is null then b.service_group_ids end, a_doc_type_id, b.oper_code, b.currency,
          b.account_id, b.bill_group_id, b.bill_base, a_number, b.remark, coalesce(a_bill_date, b.bill_date),
          b.begin_date, b.end_date, b.nds_usage, 1, v_total, v_nds)
  returning bill_id into v_id;
  insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, entry_type_id,
                           sort_order, value_name, value_sum, is_manual, currency, rate, rate_dt, total_sum_c,
                           nds_sum_c, linked_service_type_id, begin_dt, end_dt)
  select e.service_group_id, a_doc_type_id, e.entry_dt, e.amount, e.nds_sum, e.name, v_id, e.entry_type_id,
         e.sort_order, e.value_name, e.value_sum, 1, e.currency, e.rate, e.rate_dt, e.total_sum_c, e.nds_sum_c,
         e.linked_service_type_id, e.begin_dt, e.end_dt
    from doc_entries e
   where e.bill_id = a_src and (a_entry_ids is null or e.doc_entry_id = any (a_entry_ids))
   order by e.sort_order nulls last, e.doc_entry_id;
  -- Only when something the lines' inserts set moved the totals away from their sums.
  update bills x
     set total_sum = coalesce(s.t, 0), nds_sum = coalesce(s.n, 0)
    from (select sum(coalesce(e.total_sum_c, e.amount)) t, sum(coalesce(e.nds_sum_c, e.nds_sum)) n
            from doc_entries e where e.bill_id = v_id) s
   where x.bill_id = v_id
     and (x.total_sum is distinct from coalesce(s.t, 0) or x.nds_sum is distinct from coalesce(s.n, 0));
  return v_id;
end
$$;

-- Refuses a storno document or a storned one as the source of a new document.
create or replace procedure bvx_bill.check_source(a_bill_id bigint)
language plpgsql
as $$
declare
  b bills%rowtype;
begin
  select * into b from bills where bill_id = a_bill_id for update;
  if not found then
    perform raise_application_error(-20840, format('Документ %s не найден', a_bill_id));
  end if;
  if b.storno_bill_id is not null then
    perform raise_application_error(-20841, format('Документ %s является сторнирующим',
                                                   coalesce(b.bill_number, '#' || b.bill_id)));
  end if;
  if bvx_bill_has_state(b.bill_id, 'STORNED') then
    perform raise_application_error(-20841, format('Документ %s сторнирован', coalesce(b.bill_number, '#' || b.bill_id)));
  end if;
end
$$;

-- Plain copies of documents, each of its own type or (a_type_mode 2) of the type "BILL"; all or
-- none. The ids made, in the order given.
create or replace function bvx_bill.copy_bills(a_bill_ids bigint[], a_type_mode bigint)
returns bigint[]
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_type bigint;
  v_src bigint;
  v_id bigint;
  v_ids bigint[] := '{}';
begin
  perform bvx_rights.check('bills', 'C');
  if a_type_mode = 2 then
    select doc_type_id into v_type from doc_types where code = 'BILL' order by doc_type_id limit 1;
    if v_type is null then
      perform raise_application_error(-20844, 'Нет типа документа с кодом "BILL"');
    end if;
  end if;
  foreach v_src in array coalesce(a_bill_ids, '{}') loop
    if not exists (select 1 from bills where bill_id = v_src) then
      perform raise_application_error(-20840, format('Документ %s не найден', v_src));
    end if;
    v_id := bvx_bill.clone_bill(v_src, coalesce(v_type, (select doc_type_id from bills where bill_id = v_src)), null,
                                null, null, null);
    call bvx_bill.log(v_id, '0', format('Создана копия документа %s', bvx_bill.doc_name(v_src)));
    v_ids := v_ids || v_id;
  end loop;
  return v_ids;
end
$$;

-- The prefix of a registry's number: the code of the document group, the clerk's id in at least
-- five digits, the month of the documents ("yyyymm") and "/".
create or replace function bvx_bill.registry_prefix(a_month varchar, a_bill_group_id bigint)
returns varchar
language sql stable
as $$
  select coalesce((select g.code from bill_groups g where g.bill_group_id = a_bill_group_id), '')
         || case when length(coalesce(bvx_current_personal_id(), 0)::text) < 5
                 then lpad(coalesce(bvx_current_personal_id(), 0)::text, 5, '0')
                 else bvx_current_personal_id()::text end
         || coalesce(a_month, '') || '/'
$$;

-- The number the next registry of this prefix would get (it is taken only on registration).
create or replace function bvx_bill.proposed_registry_name(a_month varchar, a_bill_group_id bigint)
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select p.prefix || lpad(n::text, greatest(2, length(n::text)), '0')
    from (select bvx_bill.registry_prefix(a_month, a_bill_group_id) prefix) p
    cross join lateral (select coalesce((select c.last_value from bill_registry_counters c where c.prefix = p.prefix), 0) + 1 n) x
$$;

-- Numbering a list of documents locks and numbers them on behalf of the clerk, whose right to
-- edit documents the numbering of each one checks (the clerk may not write bills himself).
alter procedure bvx_numerate.numerate_objects(bigint, bigint, bigint) security definer;
alter procedure bvx_numerate.numerate_objects(bigint, bigint, bigint)
  set search_path = brovix, oracle, pg_catalog, pg_temp;

-- The address documents of a client are mailed to: its e-mail contacts, joined by ", ".
create or replace function bvx_bill.bill_email(a_bill_id bigint)
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select nullif(get_client_param_f(b.client_id, 'client_contacts$EMAIL'), '')::varchar from bills b where b.bill_id = a_bill_id
$$;
