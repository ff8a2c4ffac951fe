-- The two corrections started from the billing program: of documents that no longer agree with
-- their charges, and of a month's periodic charges. Each is one unit of work of the caller and
-- writes its protocol into event_log_bills under a fresh log reference of the session, which
-- bvx_session.get_log_event_ref() gives back for the screens to read.

-- The log reference of this session's last document run; null when it made none.
create or replace function bvx_session.get_log_event_ref()
returns bigint
language plpgsql
stable
as $$
declare
  v_ref bigint;
begin
  if to_regclass('pg_temp.bills_log_tmp') is null then
    return null;
  end if;
  execute 'select max(job_id) from pg_temp.bills_log_tmp' into v_ref;
  return v_ref;
end
$$;
grant execute on function bvx_session.get_log_event_ref() to brovix_staff;

-- Starts a new log reference for this session's next run.
create or replace procedure bvx_make_bill.new_log_ref()
language plpgsql
as $$
begin
  call brovix.bvx_create_temp_tables();
  delete from bills_log_tmp;
  perform bvx_make_bill.log_job();
end
$$;

-- Why a document disagrees with its charges, or null when it agrees: charges of its service group
-- and period that it would bill and no document bills (a recount replaced or added them).
create or replace function bvx_make_bill.correction_cause(a_bill_id bigint)
returns varchar
language sql stable
as $$
  select 'есть невыставленные начисления периода'::varchar
    from bills b
    join service_groups sg on sg.service_group_id = b.service_group_id
   where b.bill_id = a_bill_id
     and b.storno_bill_id is null and b.is_manual = 0
     and exists (select 1
                   from services s
                   join soper o on o.service_id = s.service_id
                   join doc_entry_type_details d
                     on d.doc_entry_group_id = bvx_make_bill.entry_group(b.doc_type_id, b.service_group_id, sg.service_class)
                    and d.service_type_id = s.service_type_id
                  where s.service_group_id = b.service_group_id
                    and o.bill_id is null and o.bill_entry_id is null
                    and o.oper_dt >= b.begin_date and o.oper_dt < b.end_date::date + 1)
$$;

-- Whether every line of a document is made of charges, so that billing its charges again gives
-- its lines back: a line entered by hand or a document loaded from elsewhere has none.
create or replace function bvx_make_bill.lines_backed(a_bill_id bigint)
returns boolean
language sql stable
as $$
  select exists (select 1 from doc_entries e where e.bill_id = a_bill_id)
     and not exists (select 1 from doc_entries e
                      where e.bill_id = a_bill_id
                        and not exists (select 1 from soper o where o.bill_entry_id = e.doc_entry_id))
$$;

-- Corrects every document (of the periods from the global parameter "begin_bill_date" on, all
-- when it is empty) that disagrees with its charges: a storno cancels it and its charges are
-- billed again into a new document. Paid or cancelled documents, and those with lines that no
-- charge makes (a re-issue would lose them), are only reported.
create or replace procedure do_bill_correction()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_from timestamp;
  v_bill bigint;
  v_cause varchar;
  v_locked varchar;
  v_name varchar;
  v_ids varchar;
  v_done bigint := 0;
  v_skipped bigint := 0;
begin
  begin
    perform bvx_rights.check('bills', 'E');
    call bvx_make_bill.new_log_ref();
    begin
      v_from := to_date(nullif(trim(get_global_param('begin_bill_date')), ''), 'DD.MM.YYYY');
    exception when others then
      v_from := null;
    end;
    for v_bill in
      select b.bill_id from bills b
       where b.storno_bill_id is null and b.is_manual = 0 and b.service_group_id is not null
         and (v_from is null or b.end_date >= v_from)
         and not bvx_bill_has_state(b.bill_id, 'STORNED')
         and not exists (select 1 from bills s where s.storno_bill_id = b.bill_id)
       order by b.bill_id
    loop
      -- Another session may have corrected it meanwhile: the cause is read again under the lock.
      perform 1 from bills where bill_id = v_bill for update;
      v_cause := bvx_make_bill.correction_cause(v_bill);
      continue when v_cause is null;
      select coalesce(bill_number, '#' || bill_id) into v_name from bills where bill_id = v_bill;
      v_locked := coalesce(bvx_bill_locked_reason(v_bill),
                           case when not bvx_make_bill.lines_backed(v_bill)
                                then 'строки документа не связаны с начислениями' end);
      if v_locked is not null then
        call bvx_make_bill.log(v_bill, '1', format('Документ %s не скорректирован (%s): %s', v_name, v_cause, v_locked));
        v_skipped := v_skipped + 1;
        continue;
      end if;
      call bvx_make_bill.log(v_bill, '0', format('Коррекция документа %s: %s', v_name, v_cause));
      call bvx_make_bill.correct_bill(v_bill, v_ids);
      v_done := v_done + 1;
    end loop;
    call bvx_make_bill.log(null, case when v_skipped > 0 then '1' else '0' end,
                           format('Коррекция счетов завершена: скорректировано документов %s, пропущено %s',
                                  v_done, v_skipped));
  exception when others then
    perform raise_application_error(-20004, 'Ошибка корректировки счета: ' || sqlerrm);
  end;
end
$$;
revoke execute on procedure do_bill_correction() from public;
grant execute on procedure do_bill_correction() to brovix_staff;

-- Recalculates the periodic charges of the month of a_month for every service charged by monthly
-- plans. A charge no document bills is made again; a billed one is made again too when its
-- document may still be corrected: an unchanged amount keeps its line, a changed one corrects
-- the document (storno and a new document). Charges of paid or cancelled documents, or of
-- documents with lines no charge makes, stay and are reported.
create or replace procedure do_periodic_correction(a_month timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  r record;
  v_ids varchar;
  v_made bigint;
  v_before numeric;
  v_after numeric;
  v_kept bigint;
  v_fixed bigint := 0;
begin
  perform bvx_rights.check('RPERIODIC_SERVICES', 'C');
  if a_month is null then
    perform raise_application_error(-20934, 'Не задан месяц коррекции абонентской платы');
  end if;
  call bvx_make_bill.new_log_ref();
  create temp table if not exists bvx_periodic_corr (
    soper_id bigint, service_id bigint, amount numeric, bill_id bigint, bill_entry_id bigint, locked boolean,
    relinked boolean not null default false)
    on commit drop;
  delete from bvx_periodic_corr;
  insert into bvx_periodic_corr
  select o.soper_id, o.service_id, o.amount, o.bill_id, o.bill_entry_id,
         o.bill_id is not null
           and (bvx_bill_locked_reason(o.bill_id) is not null or not bvx_make_bill.lines_backed(o.bill_id)), false
    from soper o
    join services sv on sv.service_id = o.service_id
    join service_types st on st.service_type_id = sv.service_type_id
    join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
   where o.oper_kind = 'P' and o.date_from = m;
  perform 1 from bills where bill_id in (select bill_id from bvx_periodic_corr) order by bill_id for update;
  select coalesce(sum(amount), 0), count(*) filter (where locked) into v_before, v_kept from bvx_periodic_corr;
  delete from soper where soper_id in (select soper_id from bvx_periodic_corr where not locked);
  v_made := bvx_periodic.create_month_charges(m, null, null);
  -- A billed charge made again at its old amount goes back onto its line.
  update soper o
     set bill_id = c.bill_id, bill_entry_id = c.bill_entry_id
    from bvx_periodic_corr c
   where not c.locked and c.bill_id is not null
     and o.service_id = c.service_id and o.oper_kind = 'P' and o.date_from = m
     and o.bill_id is null and o.amount = c.amount;
  update bvx_periodic_corr c set relinked = true
   where exists (select 1 from soper o where o.service_id = c.service_id and o.oper_kind = 'P' and o.date_from = m
                                         and o.bill_entry_id = c.bill_entry_id);
  -- The documents of the others (changed or no longer due) are corrected: a storno, and their
  -- charges as they are now billed again.
  for r in
    select distinct c.bill_id from bvx_periodic_corr c
     where not c.locked and c.bill_id is not null and not c.relinked
       and exists (select 1 from bills b where b.bill_id = c.bill_id)
     order by c.bill_id
  loop
    call bvx_make_bill.correct_bill(r.bill_id, v_ids);
    v_fixed := v_fixed + 1;
  end loop;
  select coalesce(sum(o.amount), 0) into v_after
    from soper o
    join services sv on sv.service_id = o.service_id
    join service_types st on st.service_type_id = sv.service_type_id
    join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
   where o.oper_kind = 'P' and o.date_from = m;
  if v_kept > 0 then
    call bvx_make_bill.log(null, '1', format('Начисления оплаченных, сторнированных или введенных вручную документов не пересчитаны: %s',
                                             v_kept));
  end if;
  call bvx_make_bill.log(null, '0',
    format('Абонентская плата за %s пересчитана: начислений %s, сумма %s (была %s), скорректировано документов %s',
           to_char(m, 'MM.YYYY'), v_made + v_kept, v_after, v_before, v_fixed));
end
$$;
revoke execute on procedure do_periodic_correction(timestamp) from public;
grant execute on procedure do_periodic_correction(timestamp) to brovix_staff;
