-- Corrects one document when it disagrees with its charges (see correct_bill); one that agrees
-- is left as it is. The payments of the document are locked before it, as every binding does.
-- What it did goes to the protocol of this session's run: 'C' corrected, 'N' nothing to
-- correct, 'R' refused (the reason logged).
create or replace function bvx_make_bill.correct_if_needed(a_bill_id bigint)
returns char
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_cause varchar;
  v_refusal varchar;
  v_name varchar;
  v_ids varchar;
begin
  perform set_config('lock_timeout', '5s', true);
  perform 1 from payment_docs
   where payment_doc_id in (select payment_doc_id from payment_bill_links where bill_id = a_bill_id)
   order by payment_doc_id for update;
  select coalesce(bill_number, '#' || bill_id) into v_name from bills where bill_id = a_bill_id for update;
  if not found then
    perform raise_application_error(-20540, format('Документ %s не найден', a_bill_id));
  end if;
  -- Another session may have corrected it meanwhile: the cause is read under the lock.
  v_cause := bvx_make_bill.correction_cause(a_bill_id);
  if v_cause is null then
    call bvx_bill.log(a_bill_id, '0', format('Документ %s соответствует начислениям: коррекция не нужна', v_name));
    return 'N';
  end if;
  v_refusal := bvx_make_bill.correction_refusal(a_bill_id);
  if v_refusal is not null then
    call bvx_bill.log(a_bill_id, '1', format('Документ %s не скорректирован (%s): %s', v_name, v_cause, v_refusal));
    return 'R';
  end if;
  call bvx_bill.log(a_bill_id, '0', format('Коррекция документа %s: %s', v_name, v_cause));
  call bvx_make_bill.correct_bill(a_bill_id, v_ids);
  return 'C';
end
$$;
revoke execute on function bvx_make_bill.correct_if_needed(bigint) from public, brovix_staff;

-- Corrects every document (of the periods from the global parameter "begin_bill_date" on, all
-- when it is empty) that disagrees with its charges: a storno cancels it, its charges are billed
-- again into a new document and its payments follow. Those that may not be corrected are only
-- reported.
create or replace procedure do_bill_correction()
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_from timestamp;
  v_bill bigint;
  v_done bigint := 0;
  v_skipped bigint := 0;
begin
  begin
    perform bvx_rights.check('bills', 'E');
    call bvx_bill.new_log_ref();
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
         and bvx_make_bill.correction_cause(b.bill_id) is not null
       order by b.bill_id
    loop
      case bvx_make_bill.correct_if_needed(v_bill)
        when 'C' then v_done := v_done + 1;
        when 'R' then v_skipped := v_skipped + 1;
        else null;
      end case;
    end loop;
    call bvx_bill.log(null, case when v_skipped > 0 then '1' else '0' end,
                           format('Коррекция счетов завершена: скорректировано документов %s, пропущено %s',
                                  v_done, v_skipped));
  exception when others then
    perform raise_application_error(-20004, 'Ошибка корректировки счета: ' || sqlerrm);
  end;
end
$$;
revoke execute on procedure do_bill_correction() from public;
grant execute on procedure do_bill_correction() to brovix_staff;

-- The correction of one document chosen by the user: corrected only when it disagrees with its
-- charges. The protocol of the run goes on across the documents of one transaction.
create or replace procedure do_bill_correction(a_bill_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('bills', 'E');
  call brovix.bvx_create_temp_tables();
  perform bvx_bill.log_job();
  perform bvx_make_bill.correct_if_needed(a_bill_id);
end
$$;
revoke execute on procedure do_bill_correction(bigint) from public;
grant execute on procedure do_bill_correction(bigint) to brovix_staff;

-- Recalculates the periodic charges of the month of a_month for every service charged by monthly
-- plans. Unbilled charges are brought up to date; a billed charge is never deleted or changed: it
-- is reversed and made again, and where the new one equals it the reversal is taken back. A
-- document left with a reversed charge is corrected as the bill correction does (a storno bills
-- the reversals, a new document the charges as they are now, its payments follow it). Charges of
-- documents that may not be corrected (storno or cancelled ones, lines no charge makes) stay and
-- are reported.
create or replace procedure do_periodic_correction(a_month timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  v_bill bigint;
  v_ids varchar;
  v_billed bigint[];
  v_kept bigint[];
  v_storned bigint[];
  v_orig bigint[];
  v_back bigint[];
  v_made bigint[];
  v_before numeric;
  v_after numeric;
  v_count bigint;
  v_fixed bigint := 0;
  v_name varchar;
begin
  perform bvx_rights.check('RPERIODIC_SERVICES', 'C');
  if a_month is null then
    perform raise_application_error(-20934, 'Не задан месяц коррекции абонентской платы');
  end if;
  call bvx_bill.new_log_ref();
  -- The month's live charges as the plans' billing sees them.
  select coalesce(array_agg(o.soper_id order by o.soper_id), '{}') into v_billed
    from brovix.soper o
    join brovix.services sv on sv.service_id = o.service_id
    join brovix.service_types st on st.service_type_id = sv.service_type_id
    join brovix.accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
   where o.oper_kind = 'P' and o.storno_of is null and o.storned_by is null
     and (o.bill_id is not null or o.bill_entry_id is not null)
     and o.oper_dt >= m and o.oper_dt < m + interval '1 month';
  -- The payments of their documents before the documents, as every binding locks them.
  perform set_config('lock_timeout', '5s', true);
  perform 1 from brovix.payment_docs
   where payment_doc_id in (select k.payment_doc_id from brovix.payment_bill_links k
                             where k.bill_id in (select o.bill_id from brovix.soper o where o.soper_id = any (v_billed)))
   order by payment_doc_id for update;
  perform 1 from brovix.bills
   where bill_id in (select o.bill_id from brovix.soper o where o.soper_id = any (v_billed))
   order by bill_id for update;
  select coalesce(array_agg(o.soper_id order by o.soper_id)
                    filter (where o.bill_id is null or bvx_make_bill.correction_refusal(o.bill_id) is not null), '{}')
    into v_kept
    from brovix.soper o where o.soper_id = any (v_billed);
  select coalesce(sum(o.amount), 0) into v_before
    from brovix.soper o
    join brovix.services sv on sv.service_id = o.service_id
    join brovix.service_types st on st.service_type_id = sv.service_type_id
    join brovix.accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
   where o.oper_kind = 'P' and o.oper_dt >= m and o.oper_dt < m + interval '1 month';

  -- The billed charges that may be corrected are reversed; the plans make the month again.
  select coalesce(array_agg(x order by x), '{}') into v_storned from unnest(v_billed) x where x <> all (v_kept);
  perform bvx_money.storno(x) from unnest(v_storned) x;
  perform bvx_periodic.create_month_charges(m, null, null);
  -- A charge made again at its billed amount: the billed one stays as it was, the new one and the
  -- reversal go (neither was billed).
  select coalesce(array_agg(o.soper_id), '{}'), coalesce(array_agg(o.storned_by), '{}'),
         coalesce(array_agg(n.soper_id), '{}')
    into v_orig, v_back, v_made
    from brovix.soper o
    join brovix.soper n on n.service_id = o.service_id and n.oper_kind = 'P' and n.date_from = o.date_from
                       and n.storno_of is null and n.storned_by is null and n.bill_id is null and n.bill_entry_id is null
   where o.soper_id = any (v_storned) and n.amount = o.amount and n.date_to is not distinct from o.date_to;
  delete from brovix.soper where soper_id = any (v_made);
  update brovix.soper set storned_by = null where soper_id = any (v_orig);
  delete from brovix.soper where soper_id = any (v_back);

  -- The documents whose charges changed are corrected.
  for v_bill in
    select distinct o.bill_id from brovix.soper o
     where o.soper_id = any (v_storned) and o.storned_by is not null and o.bill_id is not null
     order by o.bill_id
  loop
    select coalesce(bill_number, '#' || bill_id) into v_name from brovix.bills where bill_id = v_bill;
    call bvx_bill.log(v_bill, '0', format('Коррекция документа %s: изменились периодические начисления', v_name));
    call bvx_make_bill.correct_bill(v_bill, v_ids);
    v_fixed := v_fixed + 1;
  end loop;

  select coalesce(sum(o.amount), 0), count(*) filter (where o.storno_of is null and o.storned_by is null)
    into v_after, v_count
    from brovix.soper o
    join brovix.services sv on sv.service_id = o.service_id
    join brovix.service_types st on st.service_type_id = sv.service_type_id
    join brovix.accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'CHARGE_PLANS'
   where o.oper_kind = 'P' and o.oper_dt >= m and o.oper_dt < m + interval '1 month';
  if cardinality(v_kept) > 0 then
    call bvx_bill.log(null, '1', format('Начисления сторнированных или введенных вручную документов не пересчитаны: %s',
                                             cardinality(v_kept)));
  end if;
  call bvx_bill.log(null, '0',
    format('Абонентская плата за %s пересчитана: начислений %s, сумма %s (была %s), скорректировано документов %s',
           to_char(m, 'MM.YYYY'), v_count, v_after, v_before, v_fixed));
end
$$;
revoke execute on procedure do_periodic_correction(timestamp) from public;
grant execute on procedure do_periodic_correction(timestamp) to brovix_staff;
