-- Discount plans and minimum-payment plans become money. Once a month's periodic charges and
-- usage are in the service journal, each discount service of a service group turns the month's
-- statistics of its plan's collected service types into a discount by the plan's method and
-- spreads it over the services of the discounted types as operations of kind D; then each
-- minimum-payment service tops the month's charges of its plan's service types up to the plan's
-- sum with operations of kind N. Both write through bvx_money.set_oper only: a second run
-- changes nothing, a billed month is corrected by a storno and a new operation. A plan that
-- cannot be computed writes nothing for its service group and says so in the event log.

-- The functions a method's user function name may stand for: f(x numeric, params numeric[])
-- returning numeric, not volatile, put here by an administrator. Staff cannot create objects
-- here, so a name typed into a method can only choose among them.
create schema if not exists bvx_discount_fn authorization brovix_owner;
revoke all on schema bvx_discount_fn from public;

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
-- min, max, round (one or two arguments), floor, ceil, abs. The formula is read here, never run
-- as SQL; anything else in it refuses it.
create or replace function bvx_periodic.eval_formula(a_formula varchar, a_x numeric, a_b numeric, a_params numeric[])
returns numeric
language plpgsql immutable
set search_path = pg_catalog, pg_temp
as $$
declare
  v_toks text[];
  t text;
  lt text;
  -- What came before: s start, v value, o operator, l "(", r ")", c ",", f function name.
  v_prev char(1) := 's';
  v_out text[] := '{}';
  v_ops text[] := '{}';
  v_argc int[] := '{}';
  v_st numeric[] := '{}';
  v_val numeric;
  v_err text;
  v_args numeric[];
  k int;
begin
  v_toks := array(select x[1] from regexp_matches(coalesce(a_formula, ''),
                                                  '([0-9]+(?:\.[0-9]*)?|\.[0-9]+|[A-Za-z_][A-Za-z_0-9]*|\S)', 'g') x);
  if cardinality(v_toks) = 0 then
    v_err := 'пустая формула';
  end if;
  <<tokens>>
  foreach t in array v_toks loop
    lt := lower(t);
    if t ~ '^[0-9.]' or (t ~ '^[A-Za-z_]' and lt not in ('min', 'max', 'round', 'floor', 'ceil', 'abs')) then
      if v_prev in ('v', 'r', 'f') then
        v_err := format('нет знака действия перед "%s"', t);
        exit tokens;
      end if;
      if t ~ '^[0-9.]' and t !~ '^([0-9]+(\.[0-9]*)?|\.[0-9]+)$' then
        v_err := format('недопустимый знак "%s"', t);
        exit tokens;
      elsif t ~ '^[0-9.]' then
        v_val := t::numeric;
      elsif lt = 'x' then
        v_val := a_x;
      elsif lt = 'b' then
        v_val := a_b;
      elsif lt ~ '^p[0-9]{1,4}$' then
        v_val := a_params[substr(lt, 2)::int];
      else
        v_err := format('неизвестное имя "%s"', t);
        exit tokens;
      end if;
      if v_val is null then
        v_err := format('значение "%s" не задано', t);
        exit tokens;
      end if;
      v_out := v_out || v_val::text;
      v_prev := 'v';
    elsif t ~ '^[A-Za-z_]' then
      if v_prev in ('v', 'r', 'f') then
        v_err := format('нет знака действия перед "%s"', t);
        exit tokens;
      end if;
      v_ops := v_ops || ('f:' || lt);
      v_prev := 'f';
    elsif t = '(' then
      if v_prev in ('v', 'r') then
        v_err := 'нет знака действия перед "("';
        exit tokens;
      end if;
      v_ops := v_ops || '('::text;
      v_argc := v_argc || 1;
      v_prev := 'l';
    elsif v_prev = 'f' then
      v_err := format('после имени функции нужна "(", а не "%s"', t);
      exit tokens;
    elsif t in ('+', '-') and v_prev in ('s', 'o', 'l', 'c') then
      if t = '-' then
        v_ops := v_ops || 'neg'::text;
      end if;
      v_prev := 'o';
    elsif t in ('+', '-', '*', '/') then
      if v_prev not in ('v', 'r') then
        v_err := format('нет значения перед "%s"', t);
        exit tokens;
      end if;
      while cardinality(v_ops) > 0 and v_ops[cardinality(v_ops)] in ('+', '-', '*', '/', 'neg')
            and (v_ops[cardinality(v_ops)] not in ('+', '-') or t in ('+', '-')) loop
        v_out := v_out || v_ops[cardinality(v_ops)];
        v_ops := v_ops[1:cardinality(v_ops) - 1];
      end loop;
      v_ops := v_ops || t;
      v_prev := 'o';
    elsif t in (',', ')') then
      if v_prev not in ('v', 'r') then
        v_err := format('нет значения перед "%s"', t);
        exit tokens;
      end if;
      while cardinality(v_ops) > 0 and v_ops[cardinality(v_ops)] <> '(' loop
        v_out := v_out || v_ops[cardinality(v_ops)];
        v_ops := v_ops[1:cardinality(v_ops) - 1];
      end loop;
      if cardinality(v_ops) = 0 then
        v_err := format('лишняя "%s"', t);
        exit tokens;
      end if;
      k := v_argc[cardinality(v_argc)];
      if t = ',' then
        if cardinality(v_ops) < 2 or v_ops[cardinality(v_ops) - 1] not like 'f:%' then
          v_err := 'запятая вне скобок функции';
          exit tokens;
        end if;
        v_argc[cardinality(v_argc)] := k + 1;
        v_prev := 'c';
      else
        v_ops := v_ops[1:cardinality(v_ops) - 1];
        v_argc := v_argc[1:cardinality(v_argc) - 1];
        if cardinality(v_ops) > 0 and v_ops[cardinality(v_ops)] like 'f:%' then
          v_out := v_out || (v_ops[cardinality(v_ops)] || ':' || k);
          v_ops := v_ops[1:cardinality(v_ops) - 1];
        end if;
        v_prev := 'r';
      end if;
    else
      v_err := format('недопустимый знак "%s"', t);
      exit tokens;
    end if;
  end loop;
  if v_err is null and v_prev not in ('v', 'r') then
    v_err := 'формула не закончена';
  end if;
  if v_err is null and '(' = any (v_ops) then
    v_err := 'не закрыта скобка';
  end if;
  if v_err is not null then
    raise exception 'формула "%": %', a_formula, v_err using errcode = '22023';
  end if;
  for k in reverse cardinality(v_ops) .. 1 loop
    v_out := v_out || v_ops[k];
  end loop;

  foreach t in array v_out loop
    k := cardinality(v_st);
    if t = 'neg' then
      v_st[k] := -v_st[k];
    elsif t in ('+', '-', '*', '/') then
      if t = '/' and v_st[k] = 0 then
        raise exception 'формула "%": деление на ноль', a_formula using errcode = '22012';
      end if;
      v_val := case t when '+' then v_st[k - 1] + v_st[k] when '-' then v_st[k - 1] - v_st[k]
                      when '*' then v_st[k - 1] * v_st[k] else v_st[k - 1] / v_st[k] end;
      v_st := v_st[1:k - 2] || v_val;
    elsif t like 'f:%' then
      lt := split_part(t, ':', 2);
      v_args := v_st[k - split_part(t, ':', 3)::int + 1:k];
      v_st := v_st[1:k - cardinality(v_args)];
      if (lt in ('floor', 'ceil', 'abs') and cardinality(v_args) <> 1) or (lt = 'round' and cardinality(v_args) > 2) then
        raise exception 'формула "%": у функции % не то число значений', a_formula, lt using errcode = '22023';
      end if;
      v_st := v_st || case lt
                        when 'min' then (select min(a) from unnest(v_args) a)
                        when 'max' then (select max(a) from unnest(v_args) a)
                        when 'round' then round(v_args[1], coalesce(v_args[2], 0)::int)
                        when 'floor' then floor(v_args[1])
                        when 'ceil' then ceil(v_args[1])
                        else abs(v_args[1]) end;
    else
      v_st := v_st || t::numeric;
    end if;
  end loop;
  return v_st[1];
end
$$;

-- The discount a discount plan's method (type 'S') gives the statistics value x: a user function
-- of the method from the allowed ones with the plan's parameters, else the operator of the
-- highest priority whose range holds x (its formula, else its function with B). No operator
-- holding x gives no discount. What cannot be computed raises a data exception whose text says
-- why; the callers write nothing for it and report it.
create or replace function bvx_periodic.discount_value(a_method_id bigint, a_x numeric, a_params varchar)
returns numeric
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  mt record;
  d record;
  v_fn record;
  v_name text;
  v_params numeric[];
  v numeric;
begin
  select m.discount_method_id, m.name, m.discount_type, nullif(btrim(m.ufunc_name), '') as ufunc into mt
    from brovix.discount_methods m where m.discount_method_id = a_method_id;
  if not found or mt.discount_type is distinct from 'S' then
    raise exception 'метод расчёта #% не найден или не "По статистике"', a_method_id using errcode = '22023';
  end if;
  v_params := bvx_periodic.method_params(a_params);
  if mt.ufunc is not null then
    v_name := lower(regexp_replace(mt.ufunc, '^.*\.', ''));
    if v_name ~ '^[a-z_][a-z0-9_]*$' then
      select n.nspname, p.proname into v_fn
        from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on n.oid = p.pronamespace
       where p.oid = to_regprocedure(format('bvx_discount_fn.%I(numeric, numeric[])', v_name))
         and p.prokind = 'f' and not p.proretset and p.prorettype = 'numeric'::regtype and p.provolatile in ('i', 's');
    end if;
    if v_fn.proname is null then
      raise exception 'функции "%" метода "%" нет среди разрешённых (bvx_discount_fn)', mt.ufunc, mt.name
        using errcode = '22023';
    end if;
    begin
      -- The names come from the catalogue, of the function found above.
      execute format('select %I.%I($1, $2)', v_fn.nspname, v_fn.proname) into v using a_x, v_params;
    exception when others then
      raise exception 'функция "%" метода "%": %', mt.ufunc, mt.name, sqlerrm using errcode = '22023';
    end;
    if v is null then
      raise exception 'функция "%" метода "%" не дала значения', mt.ufunc, mt.name using errcode = '22023';
    end if;
    return v;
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
    return bvx_periodic.eval_formula(d.expression, a_x, d.b_value, v_params);
  end if;
  v := bvx_tariff.operator_value(d.discount_func, d.b_value, a_x);
  if v is null then
    raise exception 'оператор метода "%" с функцией "%" не даёт значения', mt.name, d.discount_func
      using errcode = '22023';
  end if;
  return v;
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
declare
  n int := coalesce(cardinality(a_caps), 0);
  v_caps numeric[];
  v_parts numeric[];
  v_order int[];
  v_sum numeric;
  v_rest numeric;
  v_share numeric;
  i int;
  k int;
begin
  if n = 0 then
    return '{}';
  end if;
  v_caps := array(select greatest(trunc(coalesce(u.c, 0), 2), 0) from unnest(a_caps) with ordinality u(c, pos) order by u.pos);
  v_parts := array_fill(0::numeric, array[n]);
  v_sum := (select sum(u.c) from unnest(v_caps) u(c));
  v_rest := least(greatest(round(coalesce(a_total, 0), 2), 0), v_sum);
  if v_rest = 0 then
    return v_parts;
  end if;
  if a_sort in ('A', 'D', 'Y') then
    v_order := array(select u.pos from unnest(v_caps) with ordinality u(c, pos)
                      order by case when a_sort = 'D' then -u.c else u.c end, u.pos);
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
    v_parts := array(select trunc(v_rest * u.c / v_sum, 2) from unnest(v_caps) with ordinality u(c, pos) order by u.pos);
    k := ((v_rest - (select sum(u.p) from unnest(v_parts) u(p))) * 100)::int;
    for i in select u.pos from unnest(v_caps) with ordinality u(c, pos)
              order by v_rest * u.c / v_sum - trunc(v_rest * u.c / v_sum, 2) desc, u.pos
              limit k loop
      v_parts[i] := v_parts[i] + 0.01;
    end loop;
  end if;
  return v_parts;
end
$$;
