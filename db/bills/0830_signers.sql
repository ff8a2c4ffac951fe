-- Signing documents and their signers, edited only through these routines, each after the user's right.

-- A signing document, new (a_id 0 or null) or changed; its id. A contract must be the chosen
-- client's and requisites the chosen company's.
drop function if exists bvx_signers.save_sign_doc(bigint, bigint, bigint, bigint, bigint, bigint, varchar, bigint,
  bigint);
create or replace function bvx_signers.save_sign_doc(a_id bigint, a_client_group_id bigint, a_client_id bigint,
  a_contract_id bigint, a_oper_code varchar, a_doc_type_id bigint, a_bill_group_id bigint, a_doc_no bigint,
  a_force_skip bigint, a_use_classifier bigint, a_remark varchar, a_position bigint, a_is_active bigint,
  a_company_id bigint, a_company_info_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := nullif(a_id, 0);
  v_client bigint := nullif(a_client_id, 0);
  v_contract bigint := nullif(a_contract_id, 0);
  v_company bigint := nullif(a_company_id, 0);
  v_info bigint := nullif(a_company_info_id, 0);
begin
  perform bvx_rights.check('signs', case when v_id is null then 'C' else 'E' end);
  if v_contract is not null and not exists (select 1 from client_contracts
                                             where contract_id = v_contract and client_id = v_client) then
    perform raise_application_error(-20826, 'Договор не принадлежит выбранному клиенту');
  end if;
  if v_info is not null and v_company is not null
     and not exists (select 1 from company_info where company_info_id = v_info and company_id = v_company) then
    perform raise_application_error(-20827, 'Реквизиты не принадлежат выбранной компании');
  end if;
  if v_id is null then
    insert into sign_docs (client_group_id, client_id, contract_id, oper_code, doc_type_id, bill_group_id, doc_no,
                           force_skip_choice_sign, use_classifier, remark, position, is_active, company_id,
                           company_info_id)
    values (nullif(a_client_group_id, 0), v_client, v_contract, nullif(a_oper_code, ''), nullif(a_doc_type_id, 0),
            nullif(a_bill_group_id, 0), a_doc_no, coalesce(a_force_skip, 0), coalesce(a_use_classifier, 0), a_remark,
            a_position, coalesce(a_is_active, 1), v_company, v_info)
    returning sign_doc_id into v_id;
  else
    update sign_docs
       set client_group_id = nullif(a_client_group_id, 0), client_id = v_client, contract_id = v_contract,
           oper_code = nullif(a_oper_code, ''), doc_type_id = nullif(a_doc_type_id, 0),
           bill_group_id = nullif(a_bill_group_id, 0), doc_no = a_doc_no,
           force_skip_choice_sign = coalesce(a_force_skip, 0), use_classifier = coalesce(a_use_classifier, 0),
           remark = a_remark, position = a_position, is_active = coalesce(a_is_active, 1), company_id = v_company,
           company_info_id = v_info
     where sign_doc_id = v_id;
    if not found then
      perform raise_application_error(-20825, format('Подписываемый документ %s не найден', v_id));
    end if;
  end if;
  return v_id;
end
$$;

create or replace function bvx_signers.copy_sign_doc(a_id bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint;
begin
  perform bvx_rights.check('signs', 'C');
  insert into sign_docs (client_group_id, client_id, contract_id, oper_code, doc_type_id, bill_group_id, doc_no,
                         force_skip_choice_sign, use_classifier, remark, position, is_active, company_id,
                         company_info_id)
  select client_group_id, client_id, contract_id, oper_code, doc_type_id, bill_group_id, doc_no,
         force_skip_choice_sign, use_classifier, coalesce(remark, '') || ' (копия)', position, is_active, company_id,
         company_info_id
    from sign_docs where sign_doc_id = a_id
  returning sign_doc_id into v_id;
  if v_id is null then
    perform raise_application_error(-20825, format('Подписываемый документ %s не найден', a_id));
  end if;
  insert into signers (sign_doc_id, sign_code, stuff, personal_id, sign_pers_id, "right", begin_dt, end_dt, position)
  select v_id, sign_code, stuff, personal_id, sign_pers_id, "right", begin_dt, end_dt, position
    from signers where sign_doc_id = a_id;
  insert into sign_doc_classifiers (sign_doc_id, classifier_id, from_dt, till_dt, begin_dt, end_dt)
  select v_id, classifier_id, from_dt, till_dt, begin_dt, end_dt from sign_doc_classifiers where sign_doc_id = a_id;
  return v_id;
end
$$;

create or replace procedure bvx_signers.delete_sign_doc(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('signs', 'D');
  delete from sign_docs where sign_doc_id = a_id;
end
$$;

-- A signer, new (a_id 0 or null) or changed; its id.
create or replace function bvx_signers.save_signer(a_id bigint, a_sign_doc_id bigint, a_sign_code varchar,
  a_stuff varchar, a_personal_id bigint, a_sign_pers_id bigint, a_right varchar, a_begin_dt timestamp,
  a_end_dt timestamp, a_position bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := nullif(a_id, 0);
begin
  perform bvx_rights.check('signs', case when v_id is null then 'C' else 'E' end);
  if a_begin_dt is null then
    perform raise_application_error(-20826, 'Не указано начало периода действия подписи');
  end if;
  if v_id is null then
    insert into signers (sign_doc_id, sign_code, stuff, personal_id, sign_pers_id, "right", begin_dt, end_dt, position)
    values (a_sign_doc_id, a_sign_code, a_stuff, nullif(a_personal_id, 0), nullif(a_sign_pers_id, 0), a_right,
            date_trunc('day', a_begin_dt), date_trunc('day', a_end_dt), a_position)
    returning signer_id into v_id;
  else
    update signers
       set sign_code = a_sign_code, stuff = a_stuff, personal_id = nullif(a_personal_id, 0),
           sign_pers_id = nullif(a_sign_pers_id, 0), "right" = a_right, begin_dt = date_trunc('day', a_begin_dt),
           end_dt = date_trunc('day', a_end_dt), position = a_position
     where signer_id = v_id;
  end if;
  return v_id;
end
$$;

-- Replaces a signer from a date: a new signer like the old one with the new values, and the
-- old one, when open-ended, closed on the day before. Both or neither.
create or replace function bvx_signers.replace_signer(a_id bigint, a_sign_code varchar, a_stuff varchar,
  a_personal_id bigint, a_sign_pers_id bigint, a_right varchar, a_begin_dt timestamp, a_end_dt timestamp,
  a_position bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_old signers%rowtype;
  v_id bigint;
begin
  perform bvx_rights.check('signs', 'C');
  select * into v_old from signers where signer_id = a_id for update;
  if not found then
    perform raise_application_error(-20827, format('Подпись %s не найдена', a_id));
  end if;
  if v_old.end_dt is null and date_trunc('day', a_begin_dt) <= v_old.begin_dt then
    perform raise_application_error(-20828, format('Замена должна начинаться позже %s',
                                                   to_char(v_old.begin_dt, 'DD.MM.YYYY')));
  end if;
  v_id := bvx_signers.save_signer(null, v_old.sign_doc_id, a_sign_code, a_stuff, a_personal_id, a_sign_pers_id,
                                  a_right, a_begin_dt, a_end_dt, a_position);
  if v_old.end_dt is null then
    update signers set end_dt = date_trunc('day', a_begin_dt) - interval '1 day' where signer_id = a_id;
  end if;
  return v_id;
end
$$;

create or replace procedure bvx_signers.delete_signer(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('signs', 'D');
  delete from signers where signer_id = a_id;
end
$$;

-- A signature kind, new or changed, with the post its signers get by default.
create or replace procedure bvx_signers.save_sign_code(a_code varchar, a_name varchar, a_def_stuff varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('signs', case when exists (select 1 from brovix.sign_codes k where k.sign_code = a_code)
                                         then 'E' else 'C' end);
  if nullif(trim(a_code), '') is null or nullif(trim(a_name), '') is null then
    perform brovix.raise_application_error(-20829, 'Укажите код и наименование типа подписи');
  end if;
  insert into brovix.sign_codes (sign_code, name, def_stuff)
  values (trim(a_code), trim(a_name), nullif(trim(a_def_stuff), ''))
  on conflict (sign_code) do update set name = excluded.name, def_stuff = excluded.def_stuff;
end
$$;

-- A signature kind no signer uses.
create or replace procedure bvx_signers.delete_sign_code(a_code varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('signs', 'D');
  if exists (select 1 from brovix.signers s where s.sign_code = a_code) then
    perform brovix.raise_application_error(-20830, format('Тип подписи %s указан у подписей: удалить нельзя', a_code));
  end if;
  delete from brovix.sign_codes where sign_code = a_code;
end
$$;
revoke execute on procedure bvx_signers.save_sign_code(varchar, varchar, varchar),
  bvx_signers.delete_sign_code(varchar) from public, brovix_staff;
grant execute on procedure bvx_signers.save_sign_code(varchar, varchar, varchar),
  bvx_signers.delete_sign_code(varchar) to brovix_staff;
