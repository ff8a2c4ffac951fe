-- Which service classes use which kind of plan: the charge plans frame and its group card offer
-- the classes that have a row for "CHARGE_PLANS", the value-calculation methods window those of
-- "TARIFF_PLANS".
create table if not exists service_classes_usage (
  service_class char(1) not null references service_classes on delete cascade,
  table_name    varchar(64) not null check (table_name = upper(table_name)),
  primary key (service_class, table_name)
);

-- ---- Value-calculation methods and their operators --------------------------------------------
-- Written only here, after the rights on the methods (operators are governed by them too).

-- A new method (a_id null) or a changed one; returns its id.
create or replace function bvx_tariff.save_method(a_id bigint, a_name varchar, a_type char, a_service_class char,
                                                  a_value_type char)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
begin
  perform bvx_rights.check('discount_methods', case when a_id is null then 'C' else 'E' end);
  if nullif(btrim(a_name), '') is null then
    perform raise_application_error(-20930, 'Укажите "Название алгоритма"');
  end if;
  if a_type is null or a_type not in ('V', 'S', 'Q') then
    perform raise_application_error(-20930, 'Укажите "Тип" алгоритма');
  end if;
  if v_id is null then
    insert into discount_methods (discount_method_id, name, discount_type, service_class, value_type)
    values (nextval('discount_methods_seq'), btrim(a_name), a_type, nullif(a_service_class, ''),
            nullif(a_value_type, ''))
    returning discount_method_id into v_id;
  else
    update discount_methods
       set name = btrim(a_name), discount_type = a_type, service_class = nullif(a_service_class, ''),
           value_type = nullif(a_value_type, '')
     where discount_method_id = v_id;
    if not found then
      perform raise_application_error(-20931, format('Алгоритм #%s не найден', v_id));
    end if;
  end if;
  return v_id;
end
$$;

-- Plans and tariff rows that use the method refuse its delete (their foreign keys).
create or replace procedure bvx_tariff.delete_method(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('discount_methods', 'D');
  delete from discount_methods where discount_method_id = a_id;
  if not found then
    perform raise_application_error(-20931, format('Алгоритм #%s не найден', a_id));
  end if;
end
$$;

-- An operator: a_from and a_to are the bounds of the input value, inclusive unless the flag is 1.
create or replace function bvx_tariff.save_method_detail(
  a_id bigint, a_method_id bigint, a_func char, a_from numeric, a_to numeric, a_b_value numeric, a_priority bigint,
  a_expression varchar, a_vf_neq bigint, a_vt_neq bigint)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_id bigint := a_id;
  v_wrong varchar;
begin
  perform bvx_rights.check('discount_methods', case when a_id is null then 'C' else 'E' end);
  if not exists (select 1 from discount_methods where discount_method_id = a_method_id) then
    perform raise_application_error(-20931, format('Алгоритм #%s не найден', a_method_id));
  end if;
  if a_func is null or not exists (select 1 from discount_funcs where discount_func = a_func) then
    perform raise_application_error(-20930, 'Укажите "Функция"');
  end if;
  if a_from is null then
    perform raise_application_error(-20930, 'Укажите "Значение от"');
  end if;
  if a_to is null then
    perform raise_application_error(-20930, 'Укажите "Значение до"');
  end if;
  -- The editor asks the same check first; a caller that skips it is refused all the same.
  v_wrong := bvx_tariff.check_formula(a_method_id, a_expression, a_b_value);
  if v_wrong is not null then
    perform raise_application_error(-20933, v_wrong);
  end if;
  if v_id is null then
    insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, value_to, b_value,
                                  priority, expression, is_vf_neq, is_vt_neq)
    values (nextval('discount_methods_seq'), a_method_id, a_func, a_from, a_to, a_b_value, coalesce(a_priority, 0),
            nullif(a_expression, ''), case when a_vf_neq = 1 then '1' else '0' end,
            case when a_vt_neq = 1 then '1' else '0' end)
    returning discount_detail_id into v_id;
  else
    update discount_details
       set discount_func = a_func, value_from = a_from, value_to = a_to, b_value = a_b_value,
           priority = coalesce(a_priority, 0), expression = nullif(a_expression, ''),
           is_vf_neq = case when a_vf_neq = 1 then '1' else '0' end,
           is_vt_neq = case when a_vt_neq = 1 then '1' else '0' end
     where discount_detail_id = v_id and discount_method_id = a_method_id;
    if not found then
      perform raise_application_error(-20932, format('Оператор #%s не найден', v_id));
    end if;
  end if;
  return v_id;
end
$$;

create or replace procedure bvx_tariff.delete_method_detail(a_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('discount_methods', 'D');
  delete from discount_details where discount_detail_id = a_id;
  if not found then
    perform raise_application_error(-20932, format('Оператор #%s не найден', a_id));
  end if;
end
$$;

revoke execute on function bvx_tariff.save_method(bigint, varchar, char, char, char),
                           bvx_tariff.save_method_detail(bigint, bigint, char, numeric, numeric, numeric, bigint, varchar,
                                                         bigint, bigint) from public;
revoke execute on procedure bvx_tariff.delete_method(bigint), bvx_tariff.delete_method_detail(bigint) from public;
grant execute on function bvx_tariff.save_method(bigint, varchar, char, char, char),
                          bvx_tariff.save_method_detail(bigint, bigint, char, numeric, numeric, numeric, bigint, varchar,
                                                        bigint, bigint) to brovix_staff;
grant execute on procedure bvx_tariff.delete_method(bigint), bvx_tariff.delete_method_detail(bigint) to brovix_staff;
