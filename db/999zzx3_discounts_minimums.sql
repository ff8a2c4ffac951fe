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

-- The discounts of a month (all service groups, one group, or the group of one service), per
-- service group. Each discount service in force takes its plan from its plan group (or its
-- group's package), the latest plan of it in force in the month; the month's value of each
-- collected ('0') service type of the group's services in the plan's currency (stat type 'S':
-- the charges of kinds P and U, net of stornos; 'M': the measured volume of the usage, in the
-- method's unit) is combined by the plan's group_func (S sum, M maximum, N minimum); its
-- method gives the discount, which is spread by the plan's sort_type over the group's services
-- of the discounted ('1') types, each at most what it is charged in the month (P and U) less
-- what earlier discount services of the group gave it. Every service of the group then has one
-- operation of kind D for the month (date_from and oper_dt the month's first day, date_to its
-- last) with the negated sum, or none. A group that has a plan it cannot compute (a method or
-- formula that gives no value, a period other than the month, a statistics type not counted
-- here, a discount counted for each day apart, a plan group private to another service group) keeps
-- its operations as they are, and the event log says which. Returns the operations changed.
create or replace function bvx_periodic.apply_discounts(a_month timestamp, a_service_group_id bigint,
                                                        a_service_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  m_next timestamp := date_trunc('month', a_month) + interval '1 month';
  m_end timestamp := date_trunc('month', a_month) + interval '1 month' - interval '1 day';
  v_group bigint := a_service_group_id;
  v_groups bigint[];
  sg bigint;
  d record;
  r record;
  v_sids bigint[];
  v_caps numeric[];
  v_want numeric[];
  v_idx int[];
  v_parts numeric[];
  v_stat char(1);
  v_x numeric;
  v_total numeric;
  v_plans text;
  v_problem text;
  v_problems text[] := '{}';
  v_n bigint := 0;
  k int;
begin
  if a_month is null then
    perform raise_application_error(-20995, 'Не задан месяц скидок');
  end if;
  if a_service_id is not null then
    select s.service_group_id into sg from services s where s.service_id = a_service_id;
    if sg is null or sg is distinct from coalesce(v_group, sg) then
      return 0;
    end if;
    v_group := sg;
  end if;
  v_groups := array(
    select s.service_group_id
      from services s
      join service_types st on st.service_type_id = s.service_type_id
      join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'DISCOUNT_PLANS'
     where s.is_active = 1 and s.begin_dt < m_next and (s.end_dt is null or s.end_dt >= m)
       and (v_group is null or s.service_group_id = v_group)
    union
    select s.service_group_id
      from soper o
      join services s on s.service_id = o.service_id
     where o.oper_kind = 'D' and o.oper_subtype is null and o.date_from = m and o.storno_of is null
       and o.storned_by is null and (v_group is null or s.service_group_id = v_group)
     order by 1);
  -- Two runs over one group and month would each spread its discount; 256 buckets keep the lock
  -- table small on a run over all groups, taken in one order.
  perform pg_advisory_xact_lock(hashtext('bvx_periodic.apply_discounts'), b.bucket)
     from (select distinct hashtext(g || '@' || m) & 255 as bucket from unnest(v_groups) g) b
    order by b.bucket;

  foreach sg in array v_groups loop
    select coalesce(array_agg(x.service_id order by x.service_id), '{}'),
           coalesce(array_agg(x.charged order by x.service_id), '{}')
      into v_sids, v_caps
      -- What a service is charged after its promotion bonuses caps the discount it can take.
      from (select o.service_id, greatest(sum(o.amount), 0) as charged
              from services s
              join soper o on o.service_id = s.service_id and o.oper_kind in ('P', 'U', 'B')
                          and o.oper_dt >= m and o.oper_dt < m_next
             where s.service_group_id = sg
             group by o.service_id) x;
    v_want := array_fill(0::numeric, array[cardinality(v_sids)]);
    v_problem := null;
    v_plans := null;
    for d in
      select s.service_id, coalesce(g.currency, s.currency) as currency, g.discount_plan_group_id, g.stat_type,
             g.period, g.private_sg_id, g.is_auto, g.calc_day, p.discount_plan_id, p.discount_method_id,
             p.discount_method_params, p.group_func, p.sort_type, mt.value_type
        from services s
        join service_types st on st.service_type_id = s.service_type_id
        join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'DISCOUNT_PLANS'
        cross join lateral bvx_tar_pack.plan_source(s.service_group_id, s.service_type_id, st.accounting_type,
                                                      s.table_id, s.subtable_id, greatest(m, date_trunc('day', s.begin_dt))) src
        join discount_plan_groups g on g.discount_plan_group_id = src.group_id
        join lateral (select p.*
                        from discount_plans p
                       where p.discount_plan_group_id = g.discount_plan_group_id
                         and (coalesce(src.plan_id, 0) = 0 or p.discount_plan_id = src.plan_id)
                         and p.begin_dt < m_next and (p.end_dt is null or p.end_dt >= m)
                       order by p.begin_dt desc, p.discount_plan_id desc
                       limit 1) p on true
        left join discount_methods mt on mt.discount_method_id = p.discount_method_id
       where s.service_group_id = sg and s.is_active = 1 and s.begin_dt < m_next and (s.end_dt is null or s.end_dt >= m)
       order by s.service_id
    loop
      v_stat := coalesce(d.stat_type, 'S');
      v_problem := case
        when d.period <> 'MM' then format('период группы планов %s не месяц', d.discount_plan_group_id)
        when d.is_auto = 1 and d.calc_day = -2 then format('группа планов %s считает каждый день отдельно',
                                                            d.discount_plan_group_id)
        when v_stat not in ('S', 'M') then format('тип статистики "%s" группы планов %s не считается',
                                                  v_stat, d.discount_plan_group_id)
        when d.private_sg_id is not null and d.private_sg_id <> sg then
          format('группа планов %s индивидуальна для группы услуг %s', d.discount_plan_group_id, d.private_sg_id)
      end;
      exit when v_problem is not null;
      select case d.group_func when 'M' then max(t.val) when 'N' then min(t.val) else sum(t.val) end into v_x
        from (select coalesce((select sum(case when v_stat = 'S' then o.amount else o.value_sum end)
                                 from services ts
                                 join soper o on o.service_id = ts.service_id and o.oper_dt >= m and o.oper_dt < m_next
                                             and (o.oper_kind = 'U' or (v_stat = 'S' and o.oper_kind = 'P'))
                                where ts.service_group_id = sg and ts.service_type_id = dt.service_type_id
                                  and ts.currency = d.currency), 0) as val
                from discount_service_types dt
               where dt.discount_plan_id = d.discount_plan_id and dt.is_disc_srv_type = '0') t;
      if v_stat = 'M' then
        v_x := v_x / bvx_tariff.unit_factor(d.value_type);
      end if;
      begin
        if v_x is null then
          raise exception 'у плана нет типов услуг для сбора статистики' using errcode = '22023';
        end if;
        v_total := greatest(round(bvx_periodic.discount_value(d.discount_method_id, v_x, d.discount_method_params), 2), 0);
      exception when data_exception then
        v_problem := format('план %s: %s', d.discount_plan_id, sqlerrm);
      end;
      exit when v_problem is not null;
      select coalesce(array_agg(u.i order by u.i), '{}') into v_idx
        from unnest(v_sids) with ordinality u(sid, i)
        join services ts on ts.service_id = u.sid
       where ts.currency = d.currency
         and ts.service_type_id in (select dt.service_type_id from discount_service_types dt
                                     where dt.discount_plan_id = d.discount_plan_id and dt.is_disc_srv_type = '1');
      v_parts := bvx_periodic.spread_discount(v_total, array(select v_caps[u.i] - v_want[u.i]
                                                               from unnest(v_idx) with ordinality u(i, n) order by u.n),
                                              d.sort_type);
      for k in 1 .. cardinality(v_idx) loop
        v_want[v_idx[k]] := v_want[v_idx[k]] + v_parts[k];
      end loop;
      if v_total > 0 and strpos(', ' || coalesce(v_plans, '') || ', ', ', ' || d.discount_plan_id || ', ') = 0 then
        v_plans := concat_ws(', ', v_plans, d.discount_plan_id);
      end if;
    end loop;
    if v_problem is not null then
      v_problems := v_problems || format('группа услуг %s (%s)', sg, v_problem);
      continue;
    end if;
    for r in
      select x.sid, max(x.want) as want
        from (select u.sid, u.want from unnest(v_sids, v_want) u(sid, want) where u.want > 0
              union all
              select o.service_id, 0
                from soper o
                join services s on s.service_id = o.service_id
               where s.service_group_id = sg and o.oper_kind = 'D' and o.oper_subtype is null and o.date_from = m
                 and o.storno_of is null and o.storned_by is null) x
       group by x.sid
       order by x.sid
    loop
      v_n := v_n + bvx_money.set_oper(r.sid, 'D', null, m, m_end, m, case when r.want > 0 then -r.want end,
                                      null, null, null, null, left('Скидка по плану ' || v_plans, 256));
    end loop;
  end loop;
  if cardinality(v_problems) > 0 then
    call write_event_log('RPERIODIC_SERVICES', 1, 'DISCOUNTS',
                         format('Скидки за %s не рассчитаны для %s групп услуг: %s', to_char(m, 'MM.YYYY'),
                                cardinality(v_problems), array_to_string(v_problems[1:20], '; ')));
    raise warning 'Скидки за % не рассчитаны для % групп услуг: %', to_char(m, 'MM.YYYY'), cardinality(v_problems),
      array_to_string(v_problems[1:20], '; ');
  end if;
  return v_n;
end
$$;

-- The minimum-payment top-ups of a month that is over (all service groups or one), per service
-- group. Each minimum-payment service in force takes its plan as the discount services do; the
-- plan's sum times the service's quantity and price coefficient, and with resource counting
-- times the number of the group's resources of the counted types on the month's (or the
-- service's) first day, is the minimum. The month's charges of each covered service type (kinds
-- P, U and D, net of stornos, of the group's services in the plan's currency) are combined by
-- the plan's group_func. Below the minimum, charge type 'M' tops the shortfall up on the
-- minimum-payment service; 'F' charges the whole minimum there and takes the covered services'
-- charges off them, so that again only the shortfall is added. A later minimum service of the
-- group sees what earlier ones took off. The operations are of kind N, one per service and
-- month. A group charged by job waits for its calculation day in the next month. Returns the
-- operations changed; plans that cannot be computed are reported as the discounts are.
create or replace function bvx_periodic.apply_minimums(a_month timestamp, a_service_group_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  m timestamp := date_trunc('month', a_month);
  m_next timestamp := date_trunc('month', a_month) + interval '1 month';
  m_end timestamp := date_trunc('month', a_month) + interval '1 month' - interval '1 day';
  v_next_days int := extract(day from date_trunc('month', a_month) + interval '2 months' - interval '1 day')::int;
  v_groups bigint[];
  sg bigint;
  d record;
  r record;
  v_osid bigint[];
  v_oamt numeric[];
  v_csid bigint[];
  v_camt numeric[];
  v_min numeric;
  v_x numeric;
  v_plans text;
  v_wait boolean;
  v_problem text;
  v_problems text[] := '{}';
  v_n bigint := 0;
begin
  if a_month is null then
    perform raise_application_error(-20995, 'Не задан месяц минимальных платежей');
  end if;
  -- The shortfall of a month is known only once its charges are whole.
  if m_next > localtimestamp(0) then
    return 0;
  end if;
  v_groups := array(
    select s.service_group_id
      from services s
      join service_types st on st.service_type_id = s.service_type_id
      join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'MINPAYMT_PLANS'
     where s.is_active = 1 and s.begin_dt < m_next and (s.end_dt is null or s.end_dt >= m)
       and (a_service_group_id is null or s.service_group_id = a_service_group_id)
    union
    select s.service_group_id
      from soper o
      join services s on s.service_id = o.service_id
     where o.oper_kind = 'N' and o.oper_subtype is null and o.date_from = m and o.storno_of is null
       and o.storned_by is null and (a_service_group_id is null or s.service_group_id = a_service_group_id)
     order by 1);
  perform pg_advisory_xact_lock(hashtext('bvx_periodic.apply_minimums'), b.bucket)
     from (select distinct hashtext(g || '@' || m) & 255 as bucket from unnest(v_groups) g) b
    order by b.bucket;

  foreach sg in array v_groups loop
    v_osid := '{}';
    v_oamt := '{}';
    v_plans := null;
    v_wait := false;
    v_problem := null;
    for d in
      select s.service_id, coalesce(s.qty, 1) * s.price_cft as k, s.begin_dt, coalesce(g.currency, s.currency) as currency,
             g.minpaymt_plan_group_id, g.period, g.private_sg_id, g.is_auto, g.calc_day, g.charge_type, g.use_wires,
             g.wire_type_list, p.minpaymt_plan_id, p.qty_sum, p.group_func
        from services s
        join service_types st on st.service_type_id = s.service_type_id
        join accounting_types a on a.accounting_type = st.accounting_type and upper(a.table_name) = 'MINPAYMT_PLANS'
        cross join lateral bvx_tar_pack.plan_source(s.service_group_id, s.service_type_id, st.accounting_type,
                                                      s.table_id, s.subtable_id, greatest(m, date_trunc('day', s.begin_dt))) src
        join minpaymt_plan_groups g on g.minpaymt_plan_group_id = src.group_id
        join lateral (select p.*
                        from minpaymt_plans p
                       where p.minpaymt_plan_group_id = g.minpaymt_plan_group_id
                         and (coalesce(src.plan_id, 0) = 0 or p.minpaymt_plan_id = src.plan_id)
                         and p.begin_dt < m_next and (p.end_dt is null or p.end_dt >= m)
                       order by p.begin_dt desc, p.minpaymt_plan_id desc
                       limit 1) p on true
       where s.service_group_id = sg and s.is_active = 1 and s.begin_dt < m_next and (s.end_dt is null or s.end_dt >= m)
       order by s.service_id
    loop
      v_problem := case
        when d.period <> 'MM' then format('период группы планов %s не месяц', d.minpaymt_plan_group_id)
        when d.private_sg_id is not null and d.private_sg_id <> sg then
          format('группа планов %s индивидуальна для группы услуг %s', d.minpaymt_plan_group_id, d.private_sg_id)
        when not exists (select 1 from minpaymt_service_types mst where mst.minpaymt_plan_id = d.minpaymt_plan_id) then
          format('у плана %s нет типов услуг', d.minpaymt_plan_id)
      end;
      exit when v_problem is not null;
      v_wait := d.is_auto = 1 and m_next + (least(d.calc_day, v_next_days) - 1) * interval '1 day' > localtimestamp(0);
      exit when v_wait;
      v_min := round(d.qty_sum * d.k
                     * case when d.use_wires = 1
                            then bvx_periodic.counted_wires(sg, d.wire_type_list, null, greatest(m, date_trunc('day', d.begin_dt)))
                            else 1 end, 2);
      with cov as materialized (
        select ts.service_id, ts.service_type_id,
               coalesce((select sum(o.amount) from soper o
                          where o.service_id = ts.service_id and o.oper_kind in ('P', 'U', 'D')
                            and o.oper_dt >= m and o.oper_dt < m_next), 0)
               + coalesce((select sum(w.amt) from unnest(v_osid, v_oamt) w(sid, amt) where w.sid = ts.service_id), 0)
                 as charged
          from services ts
         where ts.service_group_id = sg and ts.currency = d.currency and ts.service_id <> d.service_id
           and ts.service_type_id in (select mst.service_type_id from minpaymt_service_types mst
                                       where mst.minpaymt_plan_id = d.minpaymt_plan_id))
      select (select case d.group_func when 'M' then max(t.val) when 'N' then min(t.val) else sum(t.val) end
                from (select coalesce((select sum(c.charged) from cov c where c.service_type_id = mst.service_type_id), 0)
                               as val
                        from minpaymt_service_types mst where mst.minpaymt_plan_id = d.minpaymt_plan_id) t),
             array(select c.service_id from cov c where c.charged > 0 order by c.service_id),
             array(select c.charged from cov c where c.charged > 0 order by c.service_id)
        into v_x, v_csid, v_camt;
      continue when v_x >= v_min;
      if d.charge_type = 'F' then
        v_osid := v_osid || d.service_id || v_csid;
        v_oamt := v_oamt || v_min || array(select -a from unnest(v_camt) a);
      else
        v_osid := v_osid || d.service_id;
        v_oamt := v_oamt || (v_min - v_x);
      end if;
      if strpos(', ' || coalesce(v_plans, '') || ', ', ', ' || d.minpaymt_plan_id || ', ') = 0 then
        v_plans := concat_ws(', ', v_plans, d.minpaymt_plan_id);
      end if;
    end loop;
    if v_problem is not null then
      v_problems := v_problems || format('группа услуг %s (%s)', sg, v_problem);
      continue;
    end if;
    continue when v_wait;
    for r in
      select x.sid, sum(x.amt) as amt
        from (select u.sid, u.amt from unnest(v_osid, v_oamt) u(sid, amt)
              union all
              select o.service_id, 0
                from soper o
                join services s on s.service_id = o.service_id
               where s.service_group_id = sg and o.oper_kind = 'N' and o.oper_subtype is null and o.date_from = m
                 and o.storno_of is null and o.storned_by is null) x
       group by x.sid
       order by x.sid
    loop
      v_n := v_n + bvx_money.set_oper(r.sid, 'N', null, m, m_end, m, nullif(r.amt, 0), null, null, null, null,
                                      left('Минимальный платёж по плану ' || v_plans, 256));
    end loop;
  end loop;
  if cardinality(v_problems) > 0 then
    call write_event_log('RPERIODIC_SERVICES', 1, 'MINIMUMS',
                         format('Доплаты до минимального платежа за %s не рассчитаны для %s групп услуг: %s',
                                to_char(m, 'MM.YYYY'), cardinality(v_problems), array_to_string(v_problems[1:20], '; ')));
    raise warning 'Доплаты до минимального платежа за % не рассчитаны для % групп услуг: %', to_char(m, 'MM.YYYY'),
      cardinality(v_problems), array_to_string(v_problems[1:20], '; ');
  end if;
  return v_n;
end
$$;

-- What the recount of a queued row of jt_rperiodic_services does, after the row's charges were
-- made again, to the discounts and minimum top-ups of the months that begin in its period: the
-- discounts of its service groups are applied again ('C', 'R'), or taken away ('D') when the row
-- names a discount service or no service at all (a 'D' of another service applies them again:
-- its charges shrank); the minimum top-ups follow. The event log gets what it changed whenever
-- its groups have discount or minimum-payment services or operations. Returns the operations
-- changed.
create or replace function bvx_periodic.recalc_discounts(a_from timestamp, a_to timestamp, a_oper_type char,
                                                         a_service_group_id bigint, a_service_id bigint)
returns bigint
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_group bigint := a_service_group_id;
  v_remove boolean;
  m timestamp;
  r record;
  v_disc bigint := 0;
  v_mins bigint := 0;
  v_months text;
begin
  if a_service_id is not null then
    select s.service_group_id into v_group
      from services s
     where s.service_id = a_service_id and (a_service_group_id is null or s.service_group_id = a_service_group_id);
    if v_group is null then
      return 0;
    end if;
  end if;
  if not exists (select 1
                   from services s
                   join service_types st on st.service_type_id = s.service_type_id
                   join accounting_types a on a.accounting_type = st.accounting_type
                                          and upper(a.table_name) in ('DISCOUNT_PLANS', 'MINPAYMT_PLANS')
                  where v_group is null or s.service_group_id = v_group)
     and not exists (select 1
                       from soper o
                       join services s on s.service_id = o.service_id
                      where o.oper_kind in ('D', 'N') and o.oper_subtype is null
                        and o.date_from >= date_trunc('month', a_from) and o.date_from <= a_to
                        and (v_group is null or s.service_group_id = v_group)) then
    return 0;
  end if;
  v_remove := a_oper_type = 'D'
              and (a_service_id is null
                   or exists (select 1
                                from services s
                                join service_types st on st.service_type_id = s.service_type_id
                                join accounting_types a on a.accounting_type = st.accounting_type
                                                       and upper(a.table_name) = 'DISCOUNT_PLANS'
                               where s.service_id = a_service_id));
  for m in select g from generate_series(date_trunc('month', a_from), a_to, interval '1 month') g
            where g >= date_trunc('day', a_from) loop
    if v_remove then
      for r in select o.service_id
                 from soper o
                 join services s on s.service_id = o.service_id
                where o.oper_kind = 'D' and o.oper_subtype is null and o.date_from = m
                  and o.storno_of is null and o.storned_by is null
                  and (v_group is null or s.service_group_id = v_group)
                order by o.service_id loop
        v_disc := v_disc + bvx_money.set_oper(r.service_id, 'D', null, m, null, m, null);
      end loop;
    else
      v_disc := v_disc + bvx_periodic.apply_discounts(m, v_group, null);
    end if;
    v_mins := v_mins + bvx_periodic.apply_minimums(m, v_group);
    v_months := concat_ws(', ', v_months, to_char(m, 'MM.YYYY'));
  end loop;
  call write_event_log('RPERIODIC_SERVICES', 2, 'DISCOUNTS',
                       format('Перерасчет скидок за %s%s: операций скидок изменено %s, доплат до минимального платежа %s',
                              coalesce(v_months, '-'),
                              case when v_group is not null then format(' (группа услуг %s)', v_group) else '' end,
                              v_disc, v_mins));
  return v_disc + v_mins;
end
$$;

revoke execute on function bvx_periodic.method_params(varchar),
                           bvx_periodic.eval_formula(varchar, numeric, numeric, numeric[]),
                           bvx_periodic.discount_value(bigint, numeric, varchar),
                           bvx_periodic.spread_discount(numeric, numeric[], char),
                           bvx_periodic.apply_discounts(timestamp, bigint, bigint),
                           bvx_periodic.apply_minimums(timestamp, bigint),
                           bvx_periodic.recalc_discounts(timestamp, timestamp, char, bigint, bigint)
  from public, brovix_staff;
