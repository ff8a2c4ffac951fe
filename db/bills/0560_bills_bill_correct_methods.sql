alter table doc_types add column if not exists p_correct_method varchar(128);
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'doc_types_correct_method_fk') then
    alter table doc_types add constraint doc_types_correct_method_fk
      foreign key (p_correct_method) references bill_correct_methods on update cascade;
  end if;
end $$;

-- The document types' correction routines, for the documents tab.
create or replace function bvx_bill.correct_methods()
returns table (doc_type_id bigint, method_name varchar)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select t.doc_type_id, t.p_correct_method from doc_types t where t.p_correct_method is not null order by 1
$$;

-- Corrects a document by the routine of its type; the ids of the documents made are left in
-- params_tmp. The caller's transaction holds the work: on an error nothing stays.
create or replace procedure bvx_bill.correct_by_method(a_bill_id bigint, a_bill_date timestamp,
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
