-- Discount plans and minimum-payment plans become money. Once a month's periodic charges and
-- usage are in the service journal, each discount service of a service group turns the month's
-- statistics of its plan's collected service types into a discount by the plan's method and
-- spreads it over the services of the discounted types as operations of kind D; then each
-- minimum-payment service tops the month's charges of its plan's service types up to the plan's
-- sum with operations of kind N. Both write through bvx_money.set_oper only: a second run
-- changes nothing, a billed month is corrected by a storno and a new operation. A plan that
-- cannot be computed writes nothing for its service group and says so in the event log.

-- The user functions of methods live in bvx_discount_fn (0120_method_formulas.sql).

-- The parameter values of a plan as its card stores them ("10;2;30"), by number; an empty value
-- is null. Either decimal separator is read: the cards stored what the user's locale typed.
create or replace function bvx_periodic.method_params(a_text varchar)
returns numeric[]
language plpgsql immutable
set search_path = pg_catalog, pg_temp
as $$
declare
  v numeric[] := '{}';
  p text;
  k int := 0;
begin
  if nullif(btrim(a_text), '') is null then
    return v;
  end if;
  foreach p in array string_to_array(a_text, ';') loop
    k := k + 1;
    p := btrim(p);
    if p = '' then
      v := v || null::numeric;
    elsif p ~ '^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$' then
      v := v || replace(p, ',', '.')::numeric;
    else
      raise exception 'параметр % не является числом: "%"', k, p using errcode = '22023';
    end if;
  end loop;
  return v;
end
$$;

-- The value of an operator's formula: numbers, x (the value), b (the operator's argument B),
-- p1..pN (the plan's parameters), + - * / with the usual precedence, unary minus, brackets and
-- min, max, round (one or two arguments), floor, ceil, abs (bvx_tariff.compile_formula). The
-- formula is read, never run as SQL; anything else in it, a value not given or a division by
-- zero raises a data exception whose text says why.
create or replace function bvx_periodic.eval_formula(a_formula varchar, a_x numeric, a_b numeric, a_params numeric[])
returns numeric
language plpgsql immutable
set search_path = pg_catalog, pg_temp
as $$
declare
  v_rpn text[] := bvx_tariff.compile_formula(a_formula);
  v numeric := bvx_tariff.eval_rpn(v_rpn, a_x, a_b, a_params);
begin
  if v is null then
    raise exception 'формула "%": %', a_formula,
      coalesce(bvx_tariff.eval_rpn_error(v_rpn, a_x, a_b, a_params), 'нет значения') using errcode = '22023';
  end if;
  return v;
end
$$;

-- What a method "По статистике" makes of x is what is left to pay, never below zero: the charge of
-- a conditional plan, and for a discount plan the discount is x less it (never below zero): 'P'
-- with B = 10 on 350.00 leaves 315.00 to pay, a discount of 35.00; 'F' leaves B; 'K' 0.9 a tenth
-- off. The one rule for every function, formula and user function; no value stays none.
create or replace function bvx_periodic.method_payable(a_value numeric)
returns numeric
language sql immutable
set search_path = pg_catalog, pg_temp
as $$ select case when a_value < 0 then 0 else a_value end $$;

create or replace function bvx_periodic.method_discount(a_x numeric, a_value numeric)
returns numeric
language sql immutable
set search_path = pg_catalog, pg_temp
as $$ select case when v.d < 0 then 0 else v.d end from (select a_x - bvx_periodic.method_payable(a_value) as d) v $$;

revoke execute on function bvx_periodic.method_payable(numeric), bvx_periodic.method_discount(numeric, numeric)
  from public, brovix_staff;

-- The discount a discount plan's method (type 'S') gives the statistics value x (x less what the
-- method makes of it, bvx_periodic.method_discount): a user function of the method from the
-- allowed ones with the plan's parameters, else the operator of the highest priority whose range
-- holds x (its formula, else its function with B). No operator holding x leaves x as it is: no
-- discount. What cannot be computed raises a data exception whose text says why; the callers
-- write nothing for it and report it.
create or replace function bvx_periodic.discount_value(a_method_id bigint, a_x numeric, a_params varchar)
returns numeric
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  mt record;
  d record;
  v_fn regprocedure;
  v_params numeric[];
  r bvx_tariff.eval_result;
  v numeric;
begin
  select m.discount_method_id, m.name, m.discount_type, nullif(btrim(m.ufunc_name), '') as ufunc into mt
    from brovix.discount_methods m where m.discount_method_id = a_method_id;
  if not found or mt.discount_type is distinct from 'S' then
    raise exception 'метод расчёта #% не найден или не "По статистике"', a_method_id using errcode = '22023';
  end if;
  v_params := bvx_periodic.method_params(a_params);
  if mt.ufunc is not null then
    v_fn := bvx_tariff.ufunc_of(mt.ufunc);
    if v_fn is null then
      raise exception 'функции "%" метода "%" нет среди разрешённых (bvx_discount_fn)', mt.ufunc, mt.name
        using errcode = '22023';
    end if;
    r := bvx_tariff.ufunc_call(v_fn, a_x, v_params);
    if r.value is null then
      raise exception 'метод "%": %', mt.name, r.error using errcode = '22023';
    end if;
    return bvx_periodic.method_discount(a_x, r.value);
  end if;
  select dd.discount_func, dd.b_value, nullif(btrim(dd.expression), '') as expression into d
    from brovix.discount_details dd
   where dd.discount_method_id = a_method_id
     and bvx_tariff.operator_holds(dd.value_from, dd.value_to, dd.is_vf_neq, dd.is_vt_neq, a_x)
   order by dd.priority desc, dd.discount_detail_id
   limit 1;
  if not found then
    return 0;
  end if;
  if d.expression is not null then
    return bvx_periodic.method_discount(a_x, bvx_periodic.eval_formula(d.expression, a_x, d.b_value, v_params));
  end if;
  v := bvx_tariff.operator_value(d.discount_func, d.b_value, a_x);
  if v is null then
    raise exception 'оператор метода "%" с функцией "%" не даёт значения', mt.name, d.discount_func
      using errcode = '22023';
  end if;
  return bvx_periodic.method_discount(a_x, v);
end
$$;

-- Spreads a discount over services that are charged a_caps (in the services' order), never
-- more than a service's charge: rounded once to kopecks, and the parts add up to that exactly.
-- 'A' fills the smallest charges first, 'D' the largest; 'Y' gives each an equal share (a
-- charge too small for it takes its charge, the others share the rest; the odd kopecks go to
-- the last, largest charge); null spreads in proportion to the charges, the kopecks the shares
-- leave going to the largest remainders.
create or replace function bvx_periodic.spread_discount(a_total numeric, a_caps numeric[], a_sort char)
returns numeric[]
language plpgsql immutable
set search_path = pg_catalog, pg_temp
as $$
-- Worked on the arrays alone: a query here would start an executor for each group of the month.
declare
  n int := coalesce(cardinality(a_caps), 0);
  lo int := coalesce(array_lower(a_caps, 1), 1);
  v_caps numeric[];
  v_parts numeric[];
  v_order int[];
  v_left numeric[];
  v_sum numeric := 0;
  v_rest numeric;
  v_share numeric;
  v_key numeric;
  i int;
  j int;
  k int;
  t int;
begin
  if n = 0 then
    return '{}';
  end if;
  v_caps := array_fill(0::numeric, array[n]);
  v_parts := v_caps;
  for i in 1 .. n loop
    v_caps[i] := greatest(trunc(coalesce(a_caps[lo + i - 1], 0), 2), 0);
    v_sum := v_sum + v_caps[i];
  end loop;
  v_rest := least(greatest(round(coalesce(a_total, 0), 2), 0), v_sum);
  if v_rest = 0 then
    return v_parts;
  end if;
  if a_sort in ('A', 'D', 'Y') then
    -- By charge ('D': the largest first), equal charges in the services' order: a stable sort.
    v_order := array_fill(0, array[n]);
    for i in 1 .. n loop
      v_key := case when a_sort = 'D' then -v_caps[i] else v_caps[i] end;
      j := i - 1;
      while j >= 1 and (case when a_sort = 'D' then -v_caps[v_order[j]] else v_caps[v_order[j]] end) > v_key loop
        v_order[j + 1] := v_order[j];
        j := j - 1;
      end loop;
      v_order[j + 1] := i;
    end loop;
    for k in 1 .. n loop
      i := v_order[k];
      v_share := case when a_sort = 'Y' and k < n then trunc(v_rest / (n - k + 1), 2) else v_rest end;
      v_parts[i] := least(v_caps[i], v_share);
      v_rest := v_rest - v_parts[i];
    end loop;
    -- What a share could not take goes to the others in the same order.
    for k in 1 .. n loop
      exit when v_rest = 0;
      i := v_order[k];
      v_share := least(v_caps[i] - v_parts[i], v_rest);
      v_parts[i] := v_parts[i] + v_share;
      v_rest := v_rest - v_share;
    end loop;
  else
    v_left := v_caps;
    v_share := 0;
    for i in 1 .. n loop
      v_parts[i] := trunc(v_rest * v_caps[i] / v_sum, 2);
      v_left[i] := v_rest * v_caps[i] / v_sum - v_parts[i];
      v_share := v_share + v_parts[i];
    end loop;
    -- The kopecks left go one each to the largest remainders, equal ones in the services' order.
    k := ((v_rest - v_share) * 100)::int;
    for t in 1 .. least(k, n) loop
      j := null;
      for i in 1 .. n loop
        if v_left[i] is not null and (j is null or v_left[i] > v_left[j]) then
          j := i;
        end if;
      end loop;
      v_parts[j] := v_parts[j] + 0.01;
      v_left[j] := null;
    end loop;
  end if;
  return v_parts;
end
$$;
