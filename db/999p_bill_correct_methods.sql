-- Correction of a document by the routine its document type names. The name in
-- doc_types.p_correct_method is never run as text: it must be one of the routines registered in
-- bill_correct_methods (by the owner only), and the registered procedure must exist with the
-- signature (bigint, timestamp, timestamp, timestamp). The programs call the one entry point
-- bvx_make_bill.correct_by_method, which checks the right "bills:correct_by_method" (create),
-- default denied, and passes every value as a bind.

create table if not exists bill_correct_methods (
  method_name varchar(128) primary key,
  schema_name name not null,
  proc_name   name not null,
  caption     varchar(256) not null
);
comment on table bill_correct_methods is 'Процедуры корректировки документов, которые может назвать тип документа';

alter table doc_types add column if not exists p_correct_method varchar(128);
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'doc_types_correct_method_fk') then
    alter table doc_types add constraint doc_types_correct_method_fk
      foreign key (p_correct_method) references bill_correct_methods on update cascade;
  end if;
end $$;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Коррекция документа процедурой его типа', 'bills:correct_by_method', 'C', 'Документы'
 where not exists (select 1 from app_sec_objects
                    where application_id is null and obj_code = 'bills:correct_by_method');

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

-- The document types' correction routines, for the documents tab.
create or replace function bvx_make_bill.correct_methods()
returns table (doc_type_id bigint, method_name varchar)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select t.doc_type_id, t.p_correct_method from doc_types t where t.p_correct_method is not null order by 1
$$;

-- Corrects a document by the routine of its type; the ids of the documents made are left in
-- params_tmp. The caller's transaction holds the work: on an error nothing stays.
create or replace procedure bvx_make_bill.correct_by_method(a_bill_id bigint, a_bill_date timestamp,
                                                            a_begin_date timestamp, a_end_date timestamp)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_method varchar;
  v_number varchar;
  m bill_correct_methods%rowtype;
  v_proc regprocedure;
begin
  perform bvx_rights.check('bills:correct_by_method', 'C');
  select t.p_correct_method, coalesce(b.bill_number, '#' || b.bill_id) into v_method, v_number
    from bills b join doc_types t on t.doc_type_id = b.doc_type_id where b.bill_id = a_bill_id;
  if not found then
    perform raise_application_error(-20540, format('Документ %s не найден', a_bill_id));
  end if;
  if v_method is null then
    perform raise_application_error(-20546, format('Для типа документа %s не задана процедура корректировки', v_number));
  end if;
  select * into m from bill_correct_methods where method_name = v_method;
  if not found then
    perform raise_application_error(-20547, format('Процедура корректировки "%s" не зарегистрирована', v_method));
  end if;
  v_proc := to_regprocedure(format('%I.%I(bigint, timestamp, timestamp, timestamp)', m.schema_name, m.proc_name));
  if v_proc is null or not exists (select 1 from pg_proc p where p.oid = v_proc and p.prokind = 'p') then
    perform raise_application_error(-20548, format('Процедура корректировки "%s" не найдена', v_method));
  end if;
  if a_bill_date is null or a_begin_date is null or a_end_date is null then
    perform raise_application_error(-20549, 'Не указаны даты нового документа');
  end if;
  if a_begin_date > a_end_date then
    perform raise_application_error(-20549, '"Период по" должен быть больше, чем "Период с"');
  end if;
  call brovix.bvx_create_temp_tables();
  delete from params_tmp;
  execute format('call %I.%I($1, $2, $3, $4)', m.schema_name, m.proc_name)
    using a_bill_id, a_bill_date, a_begin_date, a_end_date;
end
$$;
