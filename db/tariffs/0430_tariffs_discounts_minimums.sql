

-- What is wrong with a method for its editor, or null: its user function not among the allowed
-- ones (bvx_discount_fn), its parameters not numbered 1 to N, an operator's formula that is not
-- one, or one that names a parameter the method has not or the argument B its operator lacks. A
-- method of rounding or cost (types 'V', 'Q') is used without parameters. a_type is the type the
-- method is about to get (null: the one it has).
create or replace function bvx_tariff.check_method(a_method_id bigint, a_type char default null)
returns varchar
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m record;
  d record;
  v varchar;
begin
  select mt.discount_method_id, coalesce(a_type, mt.discount_type) as discount_type,
         nullif(btrim(mt.ufunc_name), '') as ufunc into m
    from brovix.discount_methods mt where mt.discount_method_id = a_method_id;
  if m.discount_method_id is null then
    return format('Алгоритм #%s не найден', a_method_id);
  end if;
  if m.ufunc is not null and bvx_tariff.ufunc_of(m.ufunc) is null then
    return format('Функции "%s" нет среди разрешённых (bvx_discount_fn): нужна функция (numeric, numeric[]) '
                  'с результатом numeric', m.ufunc);
  end if;
  if exists (select 1 from (select p.param_no, row_number() over (order by p.param_no) as n
                              from brovix.discount_ufunc_params p where p.discount_method_id = a_method_id) x
              where x.param_no <> x.n) then
    return 'Параметры функции должны быть пронумерованы от 1 без пропусков';
  end if;
  for d in select dd.value_from, dd.value_to, dd.b_value, dd.expression
             from brovix.discount_details dd
            where dd.discount_method_id = a_method_id and nullif(btrim(dd.expression), '') is not null
            order by dd.value_from, dd.discount_detail_id loop
    v := bvx_tariff.check_formula(a_method_id, d.expression, d.b_value, m.discount_type);
    if v is not null then
      return format('Оператор от %s до %s: %s', d.value_from, d.value_to, v);
    end if;
  end loop;
  return null;
end
$$;

-- What is wrong with an operator's formula of the method, or null (bvx_tariff.check_method).
create or replace function bvx_tariff.check_formula(a_method_id bigint, a_expression varchar, a_b_value numeric,
                                                    a_type char default null)
returns varchar
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_type char(1);
  v_rpn text[];
  v_n int;
  t text;
begin
  if nullif(btrim(a_expression), '') is null then
    return null;
  end if;
  v_rpn := bvx_tariff.compile_formula(a_expression);
  select coalesce(a_type, mt.discount_type) into v_type from brovix.discount_methods mt
   where mt.discount_method_id = a_method_id;
  select count(*) into v_n from brovix.discount_ufunc_params p where p.discount_method_id = a_method_id;
  foreach t in array v_rpn loop
    if t = 'b' and a_b_value is null then
      return 'В формуле есть b, а "Аргумент функции (B)" не задан';
    elsif t ~ '^p[0-9]' and (coalesce(v_type, 'V') <> 'S' or substr(t, 2)::int > v_n) then
      return case when coalesce(v_type, 'V') <> 'S'
                  then format('В формуле есть %s, а у метода "%s" нет параметров', t,
                              case v_type when 'Q' then 'По стоимости' else 'По значению' end)
                  else format('В формуле есть %s, а у метода %s параметров', t, v_n) end;
    end if;
  end loop;
  return null;
exception when sqlstate '22023' then
  return sqlerrm;
end
$$;
revoke execute on function bvx_tariff.check_method(bigint, char), bvx_tariff.check_formula(bigint, varchar, numeric, char)
  from public, brovix_staff;
grant execute on function bvx_tariff.check_method(bigint, char), bvx_tariff.check_formula(bigint, varchar, numeric, char)
  to brovix_staff;
