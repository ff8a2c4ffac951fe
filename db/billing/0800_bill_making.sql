-- The work tables of a run, the session's own: made once a session, not at every call, whose
-- plans then stay cached and whose catalog rows are not written and dropped again each
-- transaction. Each call empties them before it fills them; they keep their rows over a commit,
-- as a table emptied at commit is emptied (with its indexes) at every commit of the session that
-- touched any temporary table, a search's staging as well.
insert into brovix.bvx_temp_table_defs as d (table_name, columns, on_commit) values
  -- A group's row per grouping index of its charges (0: none), each with the payment plan of its documents.
  ('bvx_make_groups', 'service_group_id bigint, doc_no bigint default 0, contract_id bigint, client_id bigint, '
                      'account_id bigint, entry_group_id bigint, plan_id bigint, currency varchar, nds_usage smallint, '
                      'nds_on_total boolean, rate_date char(1), stop char(1), primary key (service_group_id, doc_no)',
   'preserve rows'),
  ('bvx_make_charges', 'service_group_id bigint, soper_id bigint, entry_type_id bigint, entry_name varchar, '
                       'sort_order bigint, value_name varchar, amount numeric, currency varchar, oper_dt timestamp, '
                       'doc_no bigint', 'preserve rows'),
  -- The documents: one per group and grouping index (0: none).
  ('bvx_make_docs', 'service_group_id bigint, doc_no bigint, bill_id bigint, total numeric, nds numeric, '
                    'primary key (service_group_id, doc_no)', 'preserve rows'),
  -- One line per entry type of a document.
  ('bvx_make_lines', 'service_group_id bigint, nds_usage smallint, entry_type_id bigint, entry_name varchar, '
                     'sort_order bigint, value_name varchar, value_sum bigint, base numeric, nds numeric, doc_no bigint',
   'preserve rows')
on conflict (table_name) do update set columns = excluded.columns, on_commit = excluded.on_commit
  where (d.columns, d.on_commit) is distinct from (excluded.columns, excluded.on_commit);

-- Makes the documents of a type for a period: one per service group (the one named, else those of
-- the contract, else those of the client) and grouping index of its entries (entries whose
-- template has the same doc_no go into one document, which carries that index) from the group's charges of the period that no
-- document bills yet and whose service type an entry of the group's entry group covers. The
-- service groups and their charges are locked, so that two runs side by side bill nothing twice.
-- The payment plan of the group's level (bvx_payment_plan.plan_for), among those of the document's
-- grouping index (srv_doc_no) or of none, one of the index first, gives the document's currency,
-- into which charges of other currencies are converted at the plan's rates, and the VAT: included
-- in the charges or added on top, per line or from the document's total; without a plan the
-- document type says how VAT goes and the charges keep their currency. The plan's delays give
-- the document's due and disconnection dates (bvx_payment_plan.due_dates). Amounts are rounded per
-- line to the type's round_len. The ids made come back in a_new_bill_ids (comma list) and are listed in
-- bills_tmp_r; a_numerate 1 numbers them at once. The groups' operations of the period's months
-- are brought up to date first, as the night job does (bvx_periodic.run_month); charges whose
-- lines all come to nought while some are not make no document.
create or replace procedure bvx_make_bill.make_bill(
  a_client_id bigint, a_contract_id bigint, a_service_group_id bigint, a_doc_type_id bigint,
  a_begin_date timestamp, a_end_date timestamp, a_bill_date timestamp, inout a_new_bill_ids varchar,
  a_oper_code varchar default 'all', a_numerate bigint default 0, a_service_type_ids varchar default null,
  a_base_doc_id bigint default null, a_chk_begin_dt timestamp default null, a_chk_end_dt timestamp default null,
  a_bill_group_id bigint default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_groups bigint[];
begin
  perform bvx_rights.check('bills', 'C');
  a_new_bill_ids := null;
  if a_doc_type_id is null or a_begin_date is null or a_end_date is null then
    perform raise_application_error(-20104, 'Не заданы тип документа или период');
  end if;
  if a_end_date < a_begin_date then
    perform raise_application_error(-20105, 'Конец периода раньше его начала');
  end if;
  if a_service_group_id is null and a_contract_id is null and a_client_id is null then
    perform raise_application_error(-20106, 'Не задан объект выставления документов');
  end if;
  -- Every table of the session, as the document routines leave them: a caller of one client's
  -- documents goes on to number and list them (make_bills opens only its own).
  call brovix.bvx_create_temp_tables();
  v_groups := array(select sg.service_group_id
                      from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
                     where (a_service_group_id is null or sg.service_group_id = a_service_group_id)
                       and (a_contract_id is null or sg.contract_id = a_contract_id)
                       and (a_client_id is null or cc.client_id = a_client_id)
                     order by 1);
  call bvx_make_bill.make_bills(v_groups, a_doc_type_id, a_begin_date, a_end_date, a_bill_date, a_new_bill_ids,
                                a_oper_code, a_numerate, a_service_type_ids, a_bill_group_id);
end
$$;

-- The documents of make_bill for the service groups a_service_group_ids, all of them together:
-- a bill run over many clients makes them in one call per batch of groups, each step one
-- statement over the batch, instead of one call per client.
create or replace procedure bvx_make_bill.make_bills(
  a_service_group_ids bigint[], a_doc_type_id bigint, a_begin_date timestamp, a_end_date timestamp,
  a_bill_date timestamp, inout a_new_bill_ids varchar, a_oper_code varchar default 'all',
  a_numerate bigint default 0, a_service_type_ids varchar default null, a_bill_group_id bigint default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
-- A run's session makes a few batches: custom plans would plan every statement again in each of
-- them. Its statements join by keys, which a generic plan does as well.
set plan_cache_mode = force_generic_plan
as $$
declare
  r record;
  dt record;
  v_mode text;
  v_bill bigint;
  v_types bigint[];
  v_job bigint;
  v_base varchar;
  v_rl int;
  v_months timestamp[];
  v_m timestamp;
  v_held bigint[];
begin
  perform bvx_rights.check('bills', 'C');
  a_new_bill_ids := null;
  if a_doc_type_id is null or a_begin_date is null or a_end_date is null then
    perform raise_application_error(-20104, 'Не заданы тип документа или период');
  end if;
  if a_end_date < a_begin_date then
    perform raise_application_error(-20105, 'Конец периода раньше его начала');
  end if;
  if a_service_group_ids is null then
    perform raise_application_error(-20106, 'Не задан объект выставления документов');
  end if;
  select * into dt from doc_types where doc_type_id = a_doc_type_id;
  if not found then
    perform raise_application_error(-20107, format('Тип документа %s не найден', a_doc_type_id));
  end if;
  if nullif(trim(a_service_type_ids), '') is not null then
    if a_service_type_ids !~ '^\s*\d+(\s*,\s*\d+)*\s*$' then
      perform raise_application_error(-20107, 'Неверный список типов услуг: ' || a_service_type_ids);
    end if;
    v_types := string_to_array(regexp_replace(a_service_type_ids, '\s', '', 'g'), ',')::bigint[];
  end if;
  v_rl := dt.round_len::int;
  v_base := format('%s за период с %s по %s', dt.name, to_char(a_begin_date, 'DD.MM.YYYY'), to_char(a_end_date, 'DD.MM.YYYY'));
  -- The session's tables once per session: a run of many calls does not remake them each time.
  -- Only the run's own: making every defined one cost a new session more than its first batch.
  if coalesce(a_numerate, 0) = 1 then
    call brovix.bvx_create_temp_tables();
  elsif to_regclass('pg_temp.bills_tmp_r') is null or to_regclass('pg_temp.bills_log_tmp') is null
     or to_regclass('pg_temp.bvx_make_groups') is null or to_regclass('pg_temp.bvx_make_charges') is null
     or to_regclass('pg_temp.bvx_make_docs') is null or to_regclass('pg_temp.bvx_make_lines') is null then
    perform brovix.bvx_open_temp_table(t)
       from unnest(array['bills_tmp_r', 'bills_log_tmp', 'bvx_make_groups', 'bvx_make_charges', 'bvx_make_docs',
                         'bvx_make_lines']) t;
  end if;
  -- All the groups of one call are made together: one statement per step, not per group.
  -- The rows a delete leaves dead stay in a temporary table (no vacuum reaches one) for every
  -- later call of a long run to read through: truncated once they come to a megabyte, not at
  -- every call, as a truncation has every statement on the tables planned again.
  if pg_catalog.pg_relation_size('pg_temp.bvx_make_groups') + pg_catalog.pg_relation_size('pg_temp.bvx_make_charges')
     > 1048576 then
    truncate pg_temp.bvx_make_groups, pg_temp.bvx_make_charges, pg_temp.bvx_make_docs, pg_temp.bvx_make_lines;
  else
    delete from bvx_make_groups;
    delete from bvx_make_charges;
    delete from bvx_make_docs;
    delete from bvx_make_lines;
  end if;
  -- The period's months before the groups, in the order every road of a month takes them (the
  -- month's job, a correction, a recount).
  v_months := array(select m.m from generate_series(date_trunc('month', a_begin_date), a_end_date,
                                                    interval '1 month') m(m));
  perform bvx_periodic.hold_month(v_months, '{}');
  -- The entry group as bvx_bill.entry_group gives it, looked up in the same statement. The
  -- groups are shared with other bill runs (their keys below keep those apart) and kept from the
  -- group operations that change them.
  insert into bvx_make_groups (service_group_id, contract_id, client_id, account_id, entry_group_id)
  select sg.service_group_id, sg.contract_id, cc.client_id, sg.account_id, eg.doc_entry_group_id
    from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id
    join clients c on c.client_id = cc.client_id
    left join lateral (
      select g.doc_entry_group_id
        from doc_entry_groups g
       where g.doc_type_id = a_doc_type_id
         and (g.service_class is null or g.service_class = sg.service_class)
         and (g.service_group_id = sg.service_group_id
              or (g.service_group_id is null and g.contract_id = sg.contract_id)
              or (g.service_group_id is null and g.contract_id is null and g.client_id = cc.client_id)
              or (g.service_group_id is null and g.contract_id is null and g.client_id is null
                  and g.client_group_id in (sg.client_group_id, c.client_group_id))
              or (g.service_group_id is null and g.contract_id is null and g.client_id is null and g.client_group_id is null))
       order by case when g.service_group_id is not null then 1 when g.contract_id is not null then 2
                     when g.client_id is not null then 3 when g.client_group_id = sg.client_group_id then 4
                     when g.client_group_id is not null then 5 else 6 end,
                g.service_class nulls last, g.doc_entry_group_id
       limit 1) eg on true
   -- Driven by the list, each group found by its key: a search of the list for every group read
   -- cost a small client's run more than its documents' lines.
   where sg.service_group_id in (select unnest(a_service_group_ids))
     -- An empty operator code stands for the contracts without an operator.
     and (coalesce(a_oper_code, 'all') = 'all' or cc.oper_code = a_oper_code
          or (a_oper_code = '' and nullif(cc.oper_code, '') is null))
   order by sg.service_group_id
     for share of sg;
  delete from bvx_make_groups where entry_group_id is null;
  -- The groups' keys, so that two runs side by side bill nothing twice. A group another run is
  -- billing and that this one could not wait for without a risk of deadlock is left to that run.
  v_held := bvx_periodic.hold_month(v_months, array(select g.service_group_id from bvx_make_groups g), true);
  -- (Joined with the list, not searched in it group by group: a run may bill every group.)
  for r in select g.service_group_id from bvx_make_groups g
            where not exists (select 1 from unnest(v_held) h(g) where h.g = g.service_group_id)
            order by g.service_group_id loop
    call bvx_bill.log(null, '1', format('Группа услуг %s выставляется в другом сеансе: здесь документ не выставлен',
                                             r.service_group_id));
  end loop;
  delete from bvx_make_groups g where not exists (select 1 from unnest(v_held) h(g) where h.g = g.service_group_id);
  -- What is due by now is in the journal before it is billed: the month's steps of the night job
  -- (idempotent) for the groups billed and each month of the period, so that calls rated since
  -- and the charges made at billing reach this document, not the next one.
  -- Each month's steps once over those of its groups not marked up to date since (run_month_of).
  foreach v_m in array array(select m.m from unnest(v_months) m(m) order by m.m) loop
    -- The month's steps plan as their own callers have them: the setting's default, set locally
    -- (undone with the routine's own setting when it returns; a plain reset would outlive it), not
    -- read from pg_settings, which lists every setting to find one.
    if v_mode is null then
      v_mode := 'default';
      set local plan_cache_mode to default;
    end if;
    perform bvx_periodic.run_month_of(v_m, array(select x.service_group_id from bvx_make_groups x order by 1));
  end loop;
  if v_mode is not null then
    perform set_config('plan_cache_mode', 'force_generic_plan', true);
  end if;
  -- The charges of the period not billed yet, each under the entry type covering its service type,
  -- locked as they are read, in key order. A charge another run billed while this one waited for
  -- its lock is read again as it stands now, and so left out.
  insert into bvx_make_charges
  select x.* from (
    select g.service_group_id, o.soper_id, t.entry_type_id, coalesce(nullif(t.entry_type_name, ''), et.name),
           t.sort_order, coalesce(et.value_name, vt.short_name), o.amount, s.currency, o.oper_dt, coalesce(t.doc_no, 0)
      from bvx_make_groups g
      join services s on s.service_group_id = g.service_group_id
      join soper o on o.service_id = s.service_id
      join doc_entry_type_details d on d.doc_entry_group_id = g.entry_group_id and d.service_type_id = s.service_type_id
      join doc_entry_types t on t.doc_entry_group_id = d.doc_entry_group_id and t.entry_type_id = d.entry_type_id
      join bill_entry_types et on et.bill_entry_type_id = t.entry_type_id
      left join value_types vt on vt.value_type = et.value_type
     where o.bill_entry_id is null and o.bill_id is null
       and o.oper_dt >= a_begin_date and o.oper_dt < a_end_date::date + 1
       and (v_types is null or s.service_type_id = any (v_types))
     order by o.soper_id
       for update of o) x;
  insert into bvx_make_groups (service_group_id, doc_no, contract_id, client_id, account_id, entry_group_id)
  select distinct g.service_group_id, c.doc_no, g.contract_id, g.client_id, g.account_id, g.entry_group_id
    from bvx_make_groups g join bvx_make_charges c on c.service_group_id = g.service_group_id
   where g.doc_no = 0 and c.doc_no <> 0;
  delete from bvx_make_groups g
   where not exists (select 1 from bvx_make_charges c
                      where c.service_group_id = g.service_group_id and c.doc_no = g.doc_no);
  -- The payment plan of each group's level and grouping index as bvx_payment_plan.plan_for gives
  -- it, in one statement; without a plan the document type says how VAT goes.
  update bvx_make_groups g
     set plan_id = x.payment_plan_id, currency = x.currency, nds_usage = coalesce(x.nds_usage, dt.nds_usage),
         nds_on_total = coalesce(x.nds_on_total, 0) = 1, rate_date = x.rate_date_type, stop = x.stop_on_curr_notfound
    from (
      select m.service_group_id, m.doc_no, p.*
        from bvx_make_groups m
        join service_groups sg on sg.service_group_id = m.service_group_id
        join client_contracts cc on cc.contract_id = sg.contract_id
        join clients c on c.client_id = cc.client_id
        left join lateral (
          select p.payment_plan_id, p.currency, p.nds_usage, p.nds_on_total, p.rate_date_type, p.stop_on_curr_notfound
            from payment_plans p
           where p.doc_type_id = a_doc_type_id and p.skip_generation = 0
             and (a_bill_group_id is null or p.bill_group_id = a_bill_group_id)
             and (p.service_class is null or p.service_class = sg.service_class)
             and (coalesce(p.srv_doc_no, 0) = 0 or p.srv_doc_no = m.doc_no)
             and (p.service_group_id = sg.service_group_id
                  or (p.service_group_id is null and p.contract_id = sg.contract_id)
                  or (p.contract_id is null and p.client_group_id in (sg.client_group_id, c.client_group_id))
                  or (p.contract_id is null and p.client_group_id is null))
           order by case when p.service_group_id is not null then 1 when p.contract_id is not null then 2
                         when p.client_group_id = sg.client_group_id then 3 when p.client_group_id is not null then 4 else 5 end,
                    p.service_class nulls last, coalesce(p.srv_doc_no, 0) = 0, p.payment_plan_id
           limit 1) p on true) x
   where x.service_group_id = g.service_group_id and x.doc_no = g.doc_no;
  -- Charges of another currency at the plan's rate of the day its rate date type names.
  update bvx_make_charges c
     set amount = c.amount * bvx_make_bill.plan_rate(g.plan_id, c.currency, g.currency,
                    case g.rate_date when 'B' then coalesce(a_bill_date, localtimestamp(0))
                                     when 'E' then a_end_date else c.oper_dt end),
         currency = g.currency
    from bvx_make_groups g
   where g.service_group_id = c.service_group_id and g.doc_no = c.doc_no and g.currency is not null
     and c.currency is distinct from g.currency and c.currency is not null;
  for r in
    select m.service_group_id, m.doc_no, m.stop from bvx_make_groups m
     where exists (select 1 from bvx_make_charges c
                    where c.service_group_id = m.service_group_id and c.doc_no = m.doc_no and c.amount is null)
     order by m.service_group_id, m.doc_no
  loop
    if r.stop = '1' then
      call bvx_bill.log(null, '1', format('Группа услуг %s: не найден курс валюты, документ не выставлен',
                                               r.service_group_id));
      delete from bvx_make_charges where service_group_id = r.service_group_id and doc_no = r.doc_no;
      delete from bvx_make_groups where service_group_id = r.service_group_id and doc_no = r.doc_no;
    else
      perform raise_application_error(-20108, 'Не найден курс валюты для условий оплаты');
    end if;
  end loop;
  -- Without a plan's currency the charges keep theirs.
  update bvx_make_groups g
     set currency = c.currency
    from (select service_group_id, doc_no, min(currency) currency from bvx_make_charges group by service_group_id, doc_no) c
   where c.service_group_id = g.service_group_id and c.doc_no = g.doc_no and g.currency is null;
  -- One line per entry type: the charges summed exactly, then rounded once; the totals are known
  -- before the documents are written, so that each is written once.
  with lines as (
    select g.service_group_id, c.doc_no, g.nds_usage, g.nds_on_total, c.entry_type_id, min(c.entry_name) entry_name,
           min(c.sort_order) sort_order, min(c.value_name) value_name, count(*) value_sum,
           round(sum(c.amount), v_rl) base
      from bvx_make_charges c join bvx_make_groups g on g.service_group_id = c.service_group_id and g.doc_no = c.doc_no
     group by g.service_group_id, c.doc_no, g.nds_usage, g.nds_on_total, c.entry_type_id),
  line_nds as (
    select l.*, case when l.nds_usage = 1 then round(l.base * dt.nds_rate / (100 + dt.nds_rate), v_rl)
                     else round(l.base * dt.nds_rate / 100, v_rl) end line_nds,
           row_number() over (partition by l.service_group_id, l.doc_no order by abs(l.base) desc, l.entry_type_id) rn
      from lines l),
  -- VAT of the document's total: the rounding difference goes to its largest line.
  doc_nds as (
    select n.service_group_id, n.doc_no,
           case when min(n.nds_usage) = 1 then round(sum(n.base) * dt.nds_rate / (100 + dt.nds_rate), v_rl)
                else round(sum(n.base) * dt.nds_rate / 100, v_rl) end - sum(n.line_nds) diff
      from line_nds n group by n.service_group_id, n.doc_no)
  insert into bvx_make_lines
  select n.service_group_id, n.nds_usage, n.entry_type_id, n.entry_name, n.sort_order, n.value_name, n.value_sum,
         n.base, n.line_nds + case when n.nds_on_total and n.rn = 1 then d.diff else 0 end, n.doc_no
    from line_nds n join doc_nds d on d.service_group_id = n.service_group_id and d.doc_no = n.doc_no;
  -- Charges that cancel out (a re-rating up and its minimum top-up down) make no document of
  -- noughts: they stay unbilled, to go with the next charges of their period. A document of
  -- charges that are nought themselves is still made.
  delete from bvx_make_lines l
   where not exists (select 1 from bvx_make_lines x
                      where x.service_group_id = l.service_group_id and x.doc_no = l.doc_no and x.base <> 0)
     and exists (select 1 from bvx_make_charges c
                  where c.service_group_id = l.service_group_id and c.doc_no = l.doc_no and c.amount <> 0);
  delete from bvx_make_charges c
   where not exists (select 1 from bvx_make_lines l where l.service_group_id = c.service_group_id and l.doc_no = c.doc_no);
  insert into bvx_make_docs (service_group_id, doc_no, total, nds)
  select l.service_group_id, l.doc_no, sum(case when l.nds_usage = 1 then l.base else l.base + l.nds end), sum(l.nds)
    from bvx_make_lines l group by l.service_group_id, l.doc_no;
  with made as (
    insert into bills (client_id, contract_id, service_group_id, service_group_ids, doc_type_id, begin_date,
                       end_date, bill_date, bill_base, bill_group_id, oper_code, currency, account_id, nds_usage,
                       payment_plan_id, total_sum, nds_sum, doc_no, pay_due_dt, disconnect_dt)
    select g.client_id, g.contract_id, g.service_group_id, g.service_group_id::text, a_doc_type_id, a_begin_date,
           a_end_date, coalesce(a_bill_date, localtimestamp(0)), v_base, a_bill_group_id,
           nullif(nullif(a_oper_code, 'all'), ''), g.currency, g.account_id, g.nds_usage, g.plan_id,
           coalesce(d.total, 0), coalesce(d.nds, 0), nullif(d.doc_no, 0), dd.pay_due_dt, dd.disconnect_dt
      from bvx_make_docs d join bvx_make_groups g on g.service_group_id = d.service_group_id and g.doc_no = d.doc_no
      -- The plan's payment and disconnection delays counted from the document's date; no plan, none.
      cross join lateral bvx_payment_plan.due_dates(g.plan_id, coalesce(a_bill_date, localtimestamp(0))) dd
     order by d.service_group_id, d.doc_no
    returning bill_id, service_group_id, coalesce(doc_no, 0) doc_no)
  update bvx_make_docs d set bill_id = m.bill_id
    from made m where m.service_group_id = d.service_group_id and m.doc_no = d.doc_no;
  with made as (
    insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, name, bill_id, entry_type_id,
                             sort_order, value_name, value_sum, nds_sum)
    select l.service_group_id, a_doc_type_id, a_end_date, case when l.nds_usage = 1 then l.base else l.base + l.nds end,
           l.entry_name, d.bill_id, l.entry_type_id, l.sort_order, l.value_name, l.value_sum, l.nds
      from bvx_make_lines l join bvx_make_docs d on d.service_group_id = l.service_group_id and d.doc_no = l.doc_no
     order by d.bill_id, l.entry_type_id
    returning doc_entry_id, bill_id, service_group_id, entry_type_id)
  -- An entry type is in one entry group once, so in one document of a group per call: its group
  -- and entry type name the line of a charge (joined by both at once: the run's tables have no
  -- statistics to plan a join by one of them).
  update soper o
     set bill_entry_id = m.doc_entry_id, bill_id = m.bill_id
    from bvx_make_charges c
    join made m on m.service_group_id = c.service_group_id and m.entry_type_id = c.entry_type_id
   where o.soper_id = c.soper_id;
  -- The document charges the account of its service group.
  insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt, bill_id, remark)
  select g.account_id, -d.total, 'O', d.bill_id, coalesce(a_bill_date, localtimestamp(0)), d.bill_id, v_base
    from bvx_make_docs d join bvx_make_groups g on g.service_group_id = d.service_group_id and g.doc_no = d.doc_no
   where g.account_id is not null and coalesce(d.total, 0) <> 0
   order by d.bill_id;
  if coalesce(a_numerate, 0) = 1 then
    for v_bill in select m.bill_id from bvx_make_docs m order by m.bill_id loop
      call bvx_numerate.numerate_obj(v_bill, 2, 0);
    end loop;
  end if;
  if exists (select 1 from bvx_make_docs) then
    v_job := bvx_bill.log_job();
    insert into event_log_bills (job_id, bill_id, event_level, description)
    select v_job, d.bill_id, '0', format('Создан документ "%s" на сумму %s', dt.name, coalesce(d.total, 0))
      from bvx_make_docs d order by d.bill_id;
    insert into bills_tmp_r (bill_id) select d.bill_id from bvx_make_docs d order by d.bill_id;
    select string_agg(d.bill_id::text, ',' order by d.bill_id) into a_new_bill_ids from bvx_make_docs d;
  end if;
end
$$;

-- Re-issues a document from the charges of its period, in the caller's transaction, so that all
-- of it happens or none. A document without a number is deleted and made again; a numbered one
-- is never deleted: a storno document (numbered itself) cancels it and gives the account back its
-- charge, its charges are reversed onto the storno and billed again, with what a recount made,
-- into the new documents, which name it in bill_refs. A re-issue that would make no document, or
-- would lose lines no charge makes (a document entered by hand), leaves the document as it was
-- and says why in the protocol; a paid or cancelled one is refused. a_reset_sgids 1 bills every
-- service group of the contract, 0 the groups the document covered. The new documents are dated
-- as the old one, so their plan gives them the same due and disconnection dates as before, unless
-- the plan changed meanwhile. When the document type says so the new document (the first one
-- made, when the groups give several) carries the old number beside the cancelled document, else
-- a numbered document's successors are numbered anew. The ids made come back in a_new_bill_ids
-- and are what bills_tmp_r lists (the storno is found by its storno_bill_id).
create or replace procedure bvx_make_bill.remake_bill(a_bill_id bigint, a_reset_sgids bigint default 0,
                                                      inout a_new_bill_ids varchar default null)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b bills%rowtype;
  v_keep smallint;
  v_groups bigint[];
  v_group bigint;
  v_ids varchar;
  v_all varchar;
  v_first bigint;
  v_reason varchar;
  v_charges bigint[];
  v_storno bigint;
begin
  perform bvx_rights.check('bills', 'E');
  a_new_bill_ids := null;
  call brovix.bvx_create_temp_tables();
  select * into b from bills where bill_id = a_bill_id for update;
  if not found then
    perform raise_application_error(-20540, format('Документ %s не найден', a_bill_id));
  end if;
  select remake_keeps_number into v_keep from doc_types where doc_type_id = b.doc_type_id;
  if coalesce(a_reset_sgids, 0) = 1 then
    select array_agg(service_group_id order by service_group_id) into v_groups
      from service_groups where contract_id = b.contract_id;
  else
    v_groups := coalesce(string_to_array(regexp_replace(b.service_group_ids, '\s', '', 'g'), ',')::bigint[],
                         array[b.service_group_id]);
  end if;
  if not bvx_make_bill.lines_backed(a_bill_id) then
    call bvx_bill.log(a_bill_id, '1', format('Документ %s не перевыставлен: строки документа не связаны с начислениями',
                                                   coalesce(b.bill_number, '#' || b.bill_id)));
    return;
  end if;
  v_reason := bvx_bill_locked_reason(a_bill_id);
  if v_reason is not null then
    perform raise_application_error(-20541, v_reason || ': удаление и перевыставление невозможны');
  end if;
  begin
    if b.bill_number is null then
      call bvx_make_bill.drop_bill(a_bill_id);
    else
      v_charges := bvx_make_bill.unreplaced_charges(a_bill_id);
      call bvx_make_bill.storno_bill(a_bill_id, v_storno);
      delete from bills_tmp_r where bill_id = v_storno;
      call bvx_make_bill.copy_charges(v_charges);
    end if;
    foreach v_group in array coalesce(v_groups, '{}') loop
      v_ids := null;
      call bvx_make_bill.make_bill(null, b.contract_id, v_group, b.doc_type_id, b.begin_date, b.end_date, b.bill_date,
                                   v_ids, coalesce(b.oper_code, 'all'), 0, null, null, null, null, b.bill_group_id);
      if v_ids is not null then
        v_all := coalesce(v_all || ',', '') || v_ids;
      end if;
    end loop;
    if v_all is null then
      -- Nothing to issue: the deletion or the storno is undone with the rest of the block.
      raise sqlstate 'BX540';
    end if;
  exception when sqlstate 'BX540' then
    call bvx_bill.log(a_bill_id, '1', format('Нет начислений для нового документа: документ %s оставлен без изменений',
                                                   coalesce(b.bill_number, '#' || b.bill_id)));
    return;
  end;
  if b.bill_number is null then
    call bvx_bill.log(a_bill_id, '0', format('Документ #%s удален для перевыставления', b.bill_id));
  else
    call bvx_bill.log(a_bill_id, '0', format('Документ %s сторнирован для перевыставления', b.bill_number));
    v_first := split_part(v_all, ',', 1)::bigint;
    insert into bill_refs (bill_id, ref_bill_id)
    select x, a_bill_id from unnest(string_to_array(v_all, ',')::bigint[]) x order by x;
    if v_keep = 1 then
      update bills set bill_number = b.bill_number, number_of = a_bill_id where bill_id = v_first;
    end if;
    for v_group in select x.bill_id from bills x
                    where x.bill_id = any (string_to_array(v_all, ',')::bigint[]) and x.bill_number is null
                    order by x.bill_id loop
      call bvx_numerate.numerate_obj(v_group, 2, 1);
    end loop;
  end if;
  a_new_bill_ids := v_all;
end
$$;
