-- Correction of a payment document: a storno document cancels it with negated sums (and the
-- charge it booked on the account), the document is marked cancelled, and its charges, freed,
-- are billed again into a new document of the same type and period. All in the caller's
-- transaction; the storno and the new document name the corrected one in bill_refs. The storno
-- owes nothing and has no due or disconnection date; the new document is issued now, and its
-- plan counts its dates from then, as for any document made.

-- The documents made from a document, its corrections and storno included, at any depth; a
-- loop in the links ends the walk.
create or replace function bvx_bill_related(a_bill_id bigint)
returns table (bill_id bigint, depth int)
language sql stable
as $$
  with recursive r (bill_id, depth) as (
    select a_bill_id, 0
    union all
    select f.bill_id, r.depth + 1 from bill_refs f join r on f.ref_bill_id = r.bill_id
  ) cycle bill_id set is_cycle using path
  select distinct on (r.bill_id) r.bill_id, r.depth from r where not r.is_cycle order by r.bill_id, r.depth
$$;

-- Cancels a document by a storno document with negated sums (and gives the account back what it
-- charged); the document is marked STORNED. Its charges stay with it: the caller frees and bills
-- them again, so the routine is not callable on its own.
create or replace procedure bvx_make_bill.storno_bill(a_bill_id bigint, inout a_storno_id bigint default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b bills%rowtype;
  v_storno bigint;
  v_account bigint;
begin
  perform bvx_rights.check('bills', 'E');
  a_storno_id := null;
  select * into b from bills where bill_id = a_bill_id for update;
  if not found then
    perform raise_application_error(-20540, format('Документ %s не найден', a_bill_id));
  end if;
  if b.storno_bill_id is not null then
    perform raise_application_error(-20542, format('Документ %s является сторнирующим: корректировка невозможна',
                                                    coalesce(b.bill_number, '#' || b.bill_id)));
  end if;
  if bvx_bill_has_state(b.bill_id, 'STORNED') or exists (select 1 from bills s where s.storno_bill_id = b.bill_id) then
    perform raise_application_error(-20543, format('Документ %s уже сторнирован', coalesce(b.bill_number, '#' || b.bill_id)));
  end if;
  call brovix.bvx_create_temp_tables();
  insert into bills (client_id, contract_id, service_group_id, service_group_ids, doc_type_id, begin_date, end_date,
                     bill_date, bill_base, bill_group_id, oper_code, currency, account_id, nds_usage, total_sum,
                     nds_sum, storno_bill_id, remark)
  values (b.client_id, b.contract_id, b.service_group_id, b.service_group_ids, b.doc_type_id, b.begin_date, b.end_date,
          localtimestamp(0), 'Сторно: ' || coalesce(b.bill_base, ''), b.bill_group_id, b.oper_code, b.currency,
          b.account_id, b.nds_usage, -b.total_sum, -b.nds_sum, b.bill_id,
          format('Сторнирует документ %s', coalesce(b.bill_number, '#' || b.bill_id)))
  returning bill_id into v_storno;
  insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, name, bill_id, entry_type_id, sort_order,
                           value_name, value_sum, nds_sum)
  select e.service_group_id, e.doc_type_id, e.entry_dt, -e.amount, e.name, v_storno, e.entry_type_id, e.sort_order,
         e.value_name, -e.value_sum, -e.nds_sum
    from doc_entries e where e.bill_id = b.bill_id;
  insert into bill_refs (bill_id, ref_bill_id) values (v_storno, b.bill_id);
  insert into bill_states (bill_id, bill_state_type_id, personal_id)
  select b.bill_id, t.bill_state_type_id, bvx_current_personal_id() from bill_state_types t where t.code = 'STORNED';
  -- The account gets back what the document charged.
  select j.account_id into v_account from joper j where j.bill_id = b.bill_id limit 1;
  if v_account is not null and b.total_sum <> 0 then
    insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt, bill_id, remark)
    values (v_account, b.total_sum, 'O', v_storno, localtimestamp(0), v_storno,
            format('Сторно документа %s', coalesce(b.bill_number, '#' || b.bill_id)));
  end if;
  if b.bill_number is not null then
    call bvx_numerate.numerate_obj(v_storno, 2, 0);
  end if;
  insert into bills_tmp_r (bill_id) values (v_storno);
  call bvx_make_bill.log(v_storno, '0', format('Документ %s сторнирован', coalesce(b.bill_number, '#' || b.bill_id)));
  a_storno_id := v_storno;
end
$$;
revoke execute on procedure bvx_make_bill.storno_bill(bigint, bigint) from public, brovix_staff;

create or replace procedure bvx_make_bill.correct_bill(a_bill_id bigint, inout a_new_bill_ids varchar default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b bills%rowtype;
  v_storno bigint;
  v_ids varchar;
  v_new bigint;
begin
  perform bvx_rights.check('bills', 'E');
  a_new_bill_ids := null;
  call bvx_make_bill.storno_bill(a_bill_id, v_storno);
  select * into b from bills where bill_id = a_bill_id;
  -- The charges go into the corrected document.
  update soper set bill_entry_id = null, bill_id = null where bill_id = b.bill_id;
  call bvx_make_bill.make_bill(null, b.contract_id, b.service_group_id, b.doc_type_id, b.begin_date, b.end_date,
                               localtimestamp(0), v_ids, coalesce(b.oper_code, 'all'), 0, null, null, null, null,
                               b.bill_group_id);
  for v_new in select unnest(string_to_array(v_ids, ',')::bigint[]) loop
    insert into bill_refs (bill_id, ref_bill_id) values (v_new, b.bill_id);
    if b.bill_number is not null then
      call bvx_numerate.numerate_obj(v_new, 2, 0);
    end if;
  end loop;
  a_new_bill_ids := v_storno::text || coalesce(',' || v_ids, '');
end
$$;
