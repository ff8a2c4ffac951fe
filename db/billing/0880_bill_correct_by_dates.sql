-- The built-in correction: the document and all its secondary documents (at any depth) are
-- cancelled by storno documents, its charges reversed and billed again into a new document of its
-- type for the given dates, its payments following it; the new document's plan counts its due and disconnection dates from
-- the new date of issue. The storno and the new documents go to params_tmp (storno first) and
-- to bills_tmp_r. Runs only through correct_by_method.
create or replace procedure bvx_make_bill.correct_by_dates(a_bill_id bigint, a_bill_date timestamp,
                                                           a_begin_date timestamp, a_end_date timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b bills%rowtype;
  v_storno bigint;
  v_child bigint;
  v_ids varchar;
  v_new bigint;
  v_charges bigint[];
begin
  perform set_config('lock_timeout', '5s', true);
  perform 1 from payment_docs
   where payment_doc_id in (select payment_doc_id from payment_bill_links where bill_id = a_bill_id)
   order by payment_doc_id for update;
  select * into b from bills where bill_id = a_bill_id for update;
  if not found then
    perform raise_application_error(-20540, format('Документ %s не найден', a_bill_id));
  end if;
  v_charges := bvx_make_bill.unreplaced_charges(a_bill_id);
  call bvx_make_bill.storno_bill(a_bill_id, v_storno);
  insert into params_tmp (id) values (v_storno);
  -- The secondary documents still in force, the deepest last; storno documents and those already
  -- cancelled stay as they are.
  for v_child in
    select r.bill_id from bvx_bill_related(a_bill_id) r join bills c on c.bill_id = r.bill_id
     where r.depth > 0 and c.storno_bill_id is null and c.bill_id <> v_storno
       and not bvx_bill_has_state(c.bill_id, 'STORNED')
     order by r.depth, r.bill_id
  loop
    call bvx_make_bill.storno_bill(v_child, v_storno);
    insert into params_tmp (id) values (v_storno);
  end loop;
  call bvx_make_bill.copy_charges(v_charges);
  call bvx_make_bill.make_bill(null, b.contract_id, b.service_group_id, b.doc_type_id, a_begin_date, a_end_date,
                               a_bill_date, v_ids, coalesce(b.oper_code, 'all'), 0, null, null, null, null,
                               b.bill_group_id);
  if v_ids is null then
    perform raise_application_error(-20545, format('За период с %s по %s нет начислений для нового документа',
                                                   to_char(a_begin_date, 'DD.MM.YYYY'), to_char(a_end_date, 'DD.MM.YYYY')));
  end if;
  for v_new in select unnest(string_to_array(v_ids, ',')::bigint[]) loop
    insert into bill_refs (bill_id, ref_bill_id) values (v_new, b.bill_id);
    if b.bill_number is not null then
      call bvx_numerate.numerate_obj(v_new, 2, 0);
    end if;
    insert into params_tmp (id) values (v_new);
  end loop;
  call bvx_make_bill.move_payments(a_bill_id, string_to_array(v_ids, ',')::bigint[]);
end
$$;
revoke execute on procedure bvx_make_bill.correct_by_dates(bigint, timestamp, timestamp, timestamp)
  from public, brovix_staff;

insert into bill_correct_methods (method_name, schema_name, proc_name, caption)
values ('bvx_make_bill.correct_by_dates', 'bvx_make_bill', 'correct_by_dates',
        'Сторно документа и его вторичных, новый документ за указанный период')
on conflict (method_name) do nothing;
