-- Formulas and user functions of value-calculation methods, evaluated by the database for the
-- rating (bvx_tariff.rate, rate_recs), the conditional charge plans and the discount plans.

-- An operator's formula is read by the parser below into a postfix program (numbers, x, b,
-- p1..pN, + - * /, "neg", and "name:argc" for min, max, round, floor, ceil, abs); the program is
-- evaluated by a loop over it. Neither the formula nor a user function's name is ever run as SQL.

-- The functions a method's user function name may stand for: f(x numeric, params numeric[])
-- returning numeric, not volatile, put here by an administrator. Staff cannot create objects
-- here, so a name typed into a method can only choose among them.
create schema if not exists bvx_discount_fn authorization brovix_owner;
revoke all on schema bvx_discount_fn from public;

-- A method's value at x, or null and why (error).
do $$
begin
  if not exists (select 1 from pg_type t join pg_namespace n on n.oid = t.typnamespace
                  where n.nspname = 'bvx_tariff' and t.typname = 'eval_result') then
    create type bvx_tariff.eval_result as (value numeric, error varchar);
  end if;
end $$;

-- The postfix program of a formula; a formula that is not one raises a data exception (22023)
-- whose text says why.
create or replace function bvx_tariff.compile_formula(a_formula varchar)
returns text[]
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
  v_err text;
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
      if t ~ '^[0-9.]' then
        if t !~ '^([0-9]+(\.[0-9]*)?|\.[0-9]+)$' then
          v_err := format('недопустимый знак "%s"', t);
          exit tokens;
        end if;
        v_out := v_out || (t::numeric)::text;
      elsif lt in ('x', 'b') then
        v_out := v_out || lt;
      elsif lt ~ '^p[0-9]{1,4}$' and substr(lt, 2)::int > 0 then
        v_out := v_out || ('p' || substr(lt, 2)::int);
      else
        v_err := format('неизвестное имя "%s"', t);
        exit tokens;
      end if;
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
          lt := substr(v_ops[cardinality(v_ops)], 3);
          if (lt in ('floor', 'ceil', 'abs') and k <> 1) or (lt = 'round' and k > 2) then
            v_err := format('у функции %s не то число значений', lt);
            exit tokens;
          end if;
          v_out := v_out || (lt || ':' || k);
          v_ops := v_ops[1:cardinality(v_ops) - 1];
        elsif k > 1 then
          v_err := 'запятая вне скобок функции';
          exit tokens;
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
  return v_out;
end
$$;

-- Why a formula is not one, or null.
create or replace function bvx_tariff.formula_error(a_formula varchar)
returns varchar
language plpgsql immutable
set search_path = pg_catalog, pg_temp
as $$
begin
  if nullif(btrim(a_formula), '') is null then
    return null;
  end if;
  perform bvx_tariff.compile_formula(a_formula);
  return null;
exception when sqlstate '22023' then
  return sqlerrm;
end
$$;

-- The program of a formula as the rating keeps it (tokens separated by blanks); null for no
-- formula or one that is not one.
create or replace function bvx_tariff.formula_program(a_formula varchar)
returns varchar
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
  select case when nullif(btrim(a_formula), '') is not null and bvx_tariff.formula_error(a_formula) is null
              then array_to_string(bvx_tariff.compile_formula(a_formula), ' ') end
$$;

-- The value of a postfix program at x with the argument b and the parameters; null when it has
-- none (a value not given, a division by zero, digits of round out of range): the caller asks
-- bvx_tariff.eval_rpn_error why. No exception block and no settings of its own: it runs once
-- per record.
create or replace function bvx_tariff.eval_rpn(a_rpn text[], a_x numeric, a_b numeric, a_params numeric[])
returns numeric
language plpgsql immutable
as $$
declare
  st numeric[] := '{}';
  k int := 0;
  n int;
  t text;
begin
  foreach t in array a_rpn loop
    case t
      when 'x' then
        k := k + 1; st[k] := a_x;
      when 'b' then
        k := k + 1; st[k] := a_b;
      when '+' then
        k := k - 1; st[k] := st[k] + st[k + 1];
      when '-' then
        k := k - 1; st[k] := st[k] - st[k + 1];
      when '*' then
        k := k - 1; st[k] := st[k] * st[k + 1];
      when '/' then
        if st[k] = 0 then
          return null;
        end if;
        k := k - 1; st[k] := st[k] / st[k + 1];
      when 'neg' then
        st[k] := -st[k];
      when 'ceil:1' then
        st[k] := ceil(st[k]);
      when 'floor:1' then
        st[k] := floor(st[k]);
      when 'abs:1' then
        st[k] := abs(st[k]);
      when 'round:1' then
        st[k] := round(st[k]);
      when 'round:2' then
        if st[k] is null or abs(st[k]) > 100 then
          return null;
        end if;
        k := k - 1; st[k] := round(st[k], st[k + 1]::int);
      else
        if t ~ '^[0-9]' then
          k := k + 1; st[k] := t::numeric;
        elsif t ~ '^p' then
          k := k + 1; st[k] := a_params[substr(t, 2)::int];
        else
          -- min:N, max:N; a value not given makes no minimum.
          n := split_part(t, ':', 2)::int;
          if array_position(st[k - n + 1:k], null) is not null then
            return null;
          end if;
          st[k - n + 1] := case when t like 'min:%' then (select min(a) from unnest(st[k - n + 1:k]) a)
                                else (select max(a) from unnest(st[k - n + 1:k]) a) end;
          k := k - n + 1;
        end if;
    end case;
  end loop;
  return st[1];
end
$$;

-- Why bvx_tariff.eval_rpn gives no value, or null: the same steps, each checked.
create or replace function bvx_tariff.eval_rpn_error(a_rpn text[], a_x numeric, a_b numeric, a_params numeric[])
returns varchar
language plpgsql immutable
set search_path = pg_catalog, pg_temp
as $$
declare
  st numeric[] := '{}';
  k int := 0;
  n int;
  t text;
begin
  foreach t in array a_rpn loop
    if t = 'x' or t = 'b' or t ~ '^p' then
      k := k + 1;
      st[k] := case when t = 'x' then a_x when t = 'b' then a_b else a_params[substr(t, 2)::int] end;
      if st[k] is null then
        return case when t = 'x' then 'значение x не задано'
                    when t = 'b' then 'аргумент функции (B) не задан'
                    else format('параметр %s не задан', t) end;
      end if;
    elsif t ~ '^[0-9]' then
      k := k + 1; st[k] := t::numeric;
    elsif t in ('+', '-', '*', '/') then
      if t = '/' and st[k] = 0 then
        return 'деление на ноль';
      end if;
      k := k - 1;
      st[k] := case t when '+' then st[k] + st[k + 1] when '-' then st[k] - st[k + 1]
                      when '*' then st[k] * st[k + 1] else st[k] / st[k + 1] end;
    elsif t = 'round:2' then
      if abs(st[k]) > 100 then
        return 'недопустимое число знаков округления';
      end if;
      k := k - 1; st[k] := round(st[k], st[k + 1]::int);
    elsif t like 'min:%' or t like 'max:%' then
      n := split_part(t, ':', 2)::int;
      st[k - n + 1] := case when t like 'min:%' then (select min(a) from unnest(st[k - n + 1:k]) a)
                            else (select max(a) from unnest(st[k - n + 1:k]) a) end;
      k := k - n + 1;
    else
      st[k] := case t when 'neg' then -st[k] when 'ceil:1' then ceil(st[k]) when 'floor:1' then floor(st[k])
                      when 'abs:1' then abs(st[k]) else round(st[k]) end;
    end if;
  end loop;
  return null;
end
$$;

-- The user function a method names: of the allowed ones (bvx_discount_fn) the one of that name
-- taking (numeric, numeric[]) and giving a numeric, not volatile, not a set; null when there is
-- none. A schema before the name is ignored: only this schema is looked in.
create or replace function bvx_tariff.ufunc_of(a_name varchar)
returns regprocedure
language plpgsql stable
set search_path = pg_catalog, pg_temp
as $$
declare
  v_name text := lower(regexp_replace(btrim(coalesce(a_name, '')), '^.*\.', ''));
  v regprocedure;
begin
  if v_name !~ '^[a-z_][a-z0-9_]*$' then
    return null;
  end if;
  select p.oid::regprocedure into v
    from pg_catalog.pg_proc p
   where p.oid = to_regprocedure(format('bvx_discount_fn.%I(numeric, numeric[])', v_name))
     and p.prokind = 'f' and not p.proretset and p.prorettype = 'numeric'::regtype and p.provolatile in ('i', 's');
  return v;
end
$$;

-- A user function found by bvx_tariff.ufunc_of called at x with the parameters: its value, or
-- null and why. Only a function of bvx_discount_fn is called.
create or replace function bvx_tariff.ufunc_call(a_fn regprocedure, a_x numeric, a_params numeric[])
returns bvx_tariff.eval_result
language plpgsql stable
-- As the owner of bvx_discount_fn, which staff cannot use: only a function found there is called,
-- and a function that is not volatile cannot write.
security definer
set search_path = pg_catalog, pg_temp
as $$
declare
  v_fn record;
  value numeric;
  error varchar;
begin
  select n.nspname, p.proname into v_fn
    from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on n.oid = p.pronamespace
   where p.oid = a_fn and n.nspname = 'bvx_discount_fn'
     -- Only what a method's name may stand for: a function that is not volatile writes nothing.
     and p.oid = bvx_tariff.ufunc_of(p.proname::varchar);
  if v_fn.proname is null then
    error := 'функция не найдена';
    return row(null, error)::bvx_tariff.eval_result;
  end if;
  begin
    -- The names come from the catalogue, of the function found above.
    execute format('select %I.%I($1, $2)', v_fn.nspname, v_fn.proname) into value using a_x, coalesce(a_params, '{}');
  exception when others then
    error := format('функция "%s": %s', v_fn.proname, sqlerrm);
    return row(null, error)::bvx_tariff.eval_result;
  end;
  if value is null then
    error := format('функция "%s" не дала значения', v_fn.proname);
  end if;
  return row(value, error)::bvx_tariff.eval_result;
end
$$;

-- One operator (or the user function) of a method applied to x: a_ufunc is the method's user
-- function name, a_fn what it stands for; a_rpn the operator's program (tokens separated by
-- blanks) and a_ferr why its formula is none; a_func and a_b its function and argument B (no
-- operator: x stays as it is). The value, or null and why.
create or replace function bvx_tariff.segment_result(a_ufunc varchar, a_fn regprocedure, a_rpn varchar,
                                                     a_ferr varchar, a_func char, a_b numeric, a_x numeric,
                                                     a_params numeric[])
returns bvx_tariff.eval_result
language plpgsql stable
as $$
declare
  v_rpn text[];
  value numeric;
  error varchar;
begin
  if a_x is null then
    error := 'значение x не задано';
  elsif nullif(btrim(a_ufunc), '') is not null then
    if a_fn is null then
      error := format('функции "%s" нет среди разрешённых (bvx_discount_fn)', a_ufunc);
    else
      select u.value, u.error into value, error from bvx_tariff.ufunc_call(a_fn, a_x, a_params) u;
    end if;
  elsif a_ferr is not null then
    error := a_ferr;
  elsif a_rpn is not null then
    v_rpn := string_to_array(a_rpn, ' ');
    value := bvx_tariff.eval_rpn(v_rpn, a_x, a_b, a_params);
    if value is null then
      error := coalesce(bvx_tariff.eval_rpn_error(v_rpn, a_x, a_b, a_params), 'формула не дала значения');
    end if;
  elsif a_func is null then
    value := a_x;
  else
    value := bvx_tariff.operator_value(a_func, a_b, a_x);
    if value is null then
      error := format('функция "%s" не даёт значения', a_func);
    end if;
  end if;
  return row(value, error)::bvx_tariff.eval_result;
end
$$;

-- A method applied to x with the parameters: its user function, else the operator of the
-- highest priority whose range holds x (its formula, else its function with B); without such an
-- operator x stays as it is. The value, or null and why.
create or replace function bvx_tariff.method_result(a_method_id bigint, a_x numeric, a_params numeric[])
returns bvx_tariff.eval_result
language plpgsql stable
set search_path = brovix, pg_catalog, pg_temp
as $$
declare
  m record;
  v_func char(1);
  v_b numeric;
  v_expr varchar;
begin
  if a_method_id is null then
    return row(a_x, null)::bvx_tariff.eval_result;
  end if;
  select mt.discount_method_id, nullif(btrim(mt.ufunc_name), '') as ufunc into m
    from brovix.discount_methods mt where mt.discount_method_id = a_method_id;
  if m.discount_method_id is null then
    return row(null, format('метод #%s не найден', a_method_id))::bvx_tariff.eval_result;
  end if;
  if m.ufunc is null and a_x is not null then
    select dd.discount_func, dd.b_value, nullif(btrim(dd.expression), '') into v_func, v_b, v_expr
      from brovix.discount_details dd
     where dd.discount_method_id = a_method_id
       and bvx_tariff.operator_holds(dd.value_from, dd.value_to, dd.is_vf_neq, dd.is_vt_neq, a_x)
     order by dd.priority desc, dd.discount_detail_id
     limit 1;
  end if;
  return bvx_tariff.segment_result(m.ufunc, bvx_tariff.ufunc_of(m.ufunc), bvx_tariff.formula_program(v_expr),
                                   bvx_tariff.formula_error(v_expr), v_func, v_b, a_x, a_params);
end
$$;

revoke execute on function bvx_tariff.compile_formula(varchar), bvx_tariff.formula_error(varchar),
                           bvx_tariff.formula_program(varchar), bvx_tariff.eval_rpn(text[], numeric, numeric, numeric[]),
                           bvx_tariff.eval_rpn_error(text[], numeric, numeric, numeric[]), bvx_tariff.ufunc_of(varchar),
                           bvx_tariff.ufunc_call(regprocedure, numeric, numeric[]),
                           bvx_tariff.segment_result(varchar, regprocedure, varchar, varchar, char, numeric, numeric, numeric[]),
                           bvx_tariff.method_result(bigint, numeric, numeric[])
  from public, brovix_staff;
-- Staff rate single records (the tariff calculator) with them.
grant execute on function bvx_tariff.compile_formula(varchar), bvx_tariff.formula_error(varchar),
                          bvx_tariff.formula_program(varchar), bvx_tariff.eval_rpn(text[], numeric, numeric, numeric[]),
                          bvx_tariff.eval_rpn_error(text[], numeric, numeric, numeric[]), bvx_tariff.ufunc_of(varchar),
                          bvx_tariff.ufunc_call(regprocedure, numeric, numeric[]),
                          bvx_tariff.segment_result(varchar, regprocedure, varchar, varchar, char, numeric, numeric, numeric[]),
                          bvx_tariff.method_result(bigint, numeric, numeric[])
  to brovix_staff;
