-- The entries a save sends, as rows (an id of 0 is a new entry, a service type of 0 none).
create or replace function bvx_bill_edit.entry_rows(a_entries jsonb)
returns table (id bigint, name varchar, entry_type_id bigint, total numeric, nds numeric, total_c numeric,
               nds_c numeric, currency varchar, rate numeric, rate_dt timestamp, value_sum numeric,
               value_name varchar, sort_order bigint, service_type_id bigint, is_modified smallint,
               begin_dt timestamp, end_dt timestamp)
language sql immutable
set search_path = pg_catalog, pg_temp
as $$
  select nullif(e.id, 0), e.name, e.entry_type_id, e.total, e.nds, e.total_c, e.nds_c, e.currency, e.rate,
         e.rate_dt, e.value_sum, e.value_name, e.sort_order, nullif(e.service_type_id, 0), e.is_modified,
         e.begin_dt, e.end_dt
    from jsonb_to_recordset(a_entries) as e(id bigint, name varchar, entry_type_id bigint, total numeric,
           nds numeric, total_c numeric, nds_c numeric, currency varchar, rate numeric, rate_dt timestamp,
           value_sum numeric, value_name varchar, sort_order bigint, service_type_id bigint, is_modified smallint,
           begin_dt timestamp, end_dt timestamp)
$$;
revoke execute on function bvx_bill_edit.entry_rows(jsonb) from public, brovix_staff;

-- Saves a document and its entries. a_bill_id null or 0 makes a new manual document; otherwise
-- the document is changed: a document the billing run made keeps its parties, type, currency and
-- account, and its entries keep their sums. a_entries is a json array of the entries the
-- document is to have: an object with "id" changes that entry, one without makes a manual entry,
-- and an entry of the document not in the array is deleted (its charges are freed for the next
-- run). The totals are those of the entries; the charge on the document's account follows them.
-- One call is one unit: any failure leaves the document as it was.
create or replace function bvx_bill_edit.save_bill(
  a_bill_id bigint, a_client_id bigint, a_contract_id bigint, a_service_group_id bigint,
  a_service_group_ids varchar, a_doc_type_id bigint, a_oper_code varchar, a_currency varchar,
  a_account_id bigint, a_bill_group_id bigint, a_bill_base varchar, a_bill_number varchar,
  a_remark varchar, a_bill_date timestamp, a_begin_date timestamp, a_end_date timestamp,
  a_nds_usage bigint, a_entries jsonb, a_params jsonb default null)
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  b bills%rowtype;
  v_id bigint;
  v_new boolean := coalesce(a_bill_id, 0) = 0;
  v_groups bigint[];
  v_total numeric;
  v_nds numeric;
  v_code varchar;
  v_paid boolean;
  v_corr boolean;
begin
  perform bvx_rights.check('bills', case when v_new then 'C' else 'E' end);
  if a_entries is not null and jsonb_typeof(a_entries) <> 'array' then
    perform raise_application_error(-20710, 'Статьи документа переданы не списком');
  end if;
  if nullif(trim(a_service_group_ids), '') is not null then
    if a_service_group_ids !~ '^\s*\d+(\s*,\s*\d+)*\s*$' then
      perform raise_application_error(-20711, 'Неверный список групп услуг: ' || a_service_group_ids);
    end if;
    v_groups := string_to_array(regexp_replace(a_service_group_ids, '\s', '', 'g'), ',')::bigint[];
  end if;
  if v_new then
    if coalesce(a_client_id, 0) = 0 then
      perform raise_application_error(-20712, 'Укажите Клиента');
    end if;
    if coalesce(a_contract_id, 0) = 0 then
      perform raise_application_error(-20712, 'Укажите Договор');
    end if;
    if coalesce(a_service_group_id, 0) = 0 and v_groups is null then
      perform raise_application_error(-20712, 'Укажите Группу услуг');
    end if;
  end if;
  if a_contract_id is not null
     and not exists (select 1 from client_contracts where contract_id = a_contract_id and client_id = a_client_id) then
    perform raise_application_error(-20713, 'Договор не принадлежит клиенту');
  end if;
  if exists (select 1 from unnest(coalesce(v_groups, '{}') || coalesce(nullif(a_service_group_id, 0), 0)) g(id)
              where g.id <> 0 and not exists (select 1 from service_groups sg
                                                where sg.service_group_id = g.id and sg.contract_id = a_contract_id)) then
    perform raise_application_error(-20713, 'Группа услуг не принадлежит договору');
  end if;
  if a_account_id is not null
     and not exists (select 1 from accounts where account_id = a_account_id and client_id = a_client_id) then
    perform raise_application_error(-20713, 'Балансовый счет не принадлежит клиенту');
  end if;

  if v_new then
    insert into bills (client_id, contract_id, service_group_id, service_group_ids, doc_type_id, oper_code, currency,
                       account_id, bill_group_id, bill_base, bill_number, remark, bill_date, begin_date, end_date,
                       nds_usage, is_manual)
    values (a_client_id, a_contract_id, nullif(a_service_group_id, 0), array_to_string(v_groups, ','), a_doc_type_id,
            a_oper_code, a_currency, a_account_id, a_bill_group_id, a_bill_base, nullif(a_bill_number, ''), a_remark,
            coalesce(a_bill_date, localtimestamp(0)), coalesce(a_begin_date, a_bill_date, localtimestamp(0)),
            coalesce(a_end_date, a_begin_date, a_bill_date, localtimestamp(0)), coalesce(a_nds_usage, 1), 1)
    returning * into b;
  else
    select * into b from bills where bill_id = a_bill_id for update;
    if not found then
      perform raise_application_error(-20714, format('Документ %s не найден', a_bill_id));
    end if;
    if b.storno_bill_id is not null or bvx_bill_has_state(b.bill_id, 'STORNED') then
      perform raise_application_error(-20715, format('Документ %s сторнирован и не изменяется',
                                                     coalesce(b.bill_number, '#' || b.bill_id)));
    end if;
    -- The header is written once, with the totals at the end: each update of the row is logged
    -- and makes a new version of it.
    if b.is_manual = 1 then
      b.client_id := a_client_id;
      b.contract_id := a_contract_id;
      b.service_group_id := nullif(a_service_group_id, 0);
      b.service_group_ids := array_to_string(v_groups, ',');
      b.doc_type_id := a_doc_type_id;
      b.oper_code := a_oper_code;
      b.currency := a_currency;
      b.account_id := a_account_id;
      b.bill_group_id := a_bill_group_id;
      b.begin_date := coalesce(a_begin_date, b.begin_date);
      b.end_date := coalesce(a_end_date, b.end_date);
      b.nds_usage := coalesce(a_nds_usage, b.nds_usage);
    end if;
    b.bill_base := a_bill_base;
    b.bill_number := nullif(a_bill_number, '');
    b.remark := a_remark;
    b.bill_date := coalesce(a_bill_date, b.bill_date);
  end if;
  v_id := b.bill_id;
  select dt.code into v_code from doc_types dt where dt.doc_type_id = b.doc_type_id;
  -- A correction document exists to change the values of its entries.
  v_corr := coalesce(v_code, '') = 'BILL_CORR';

  if a_entries is not null then
    if exists (select 1 from bvx_bill_edit.entry_rows(a_entries) where coalesce(trim(name), '') = '') then
      perform raise_application_error(-20716, 'Не задано наименование статьи документа');
    end if;
    if exists (select 1 from bvx_bill_edit.entry_rows(a_entries) i where i.id is not null
                  and not exists (select 1 from doc_entries e where e.doc_entry_id = i.id and e.bill_id = v_id)) then
      perform raise_application_error(-20717, 'Статья не принадлежит документу');
    end if;
    if b.is_manual = 0 and exists (select 1 from bvx_bill_edit.entry_rows(a_entries) where id is null) then
      perform raise_application_error(-20718, 'В документ, выставленный по начислениям, статьи вручную не добавляются');
    end if;
    -- Deletes, then changes, then new entries.
    update soper set bill_entry_id = null, bill_id = null
     where bill_entry_id in (select e.doc_entry_id from doc_entries e where e.bill_id = v_id
                                and e.doc_entry_id not in (select id from bvx_bill_edit.entry_rows(a_entries) where id is not null));
    delete from doc_entries e
     where e.bill_id = v_id and e.doc_entry_id not in (select id from bvx_bill_edit.entry_rows(a_entries) where id is not null);
    -- An entry the run made keeps its sums (unless the document corrects them); one made by hand
    -- takes all it was given.
    update doc_entries e
       set name = i.name, value_sum = i.value_sum, value_name = i.value_name,
           linked_service_type_id = i.service_type_id, sort_order = coalesce(i.sort_order, e.sort_order),
           is_modified = case when e.is_modified = 1 or coalesce(i.is_modified, 0) = 1 then 1 else 0 end,
           entry_type_id = case when e.is_manual = 1 then i.entry_type_id else e.entry_type_id end,
           amount = case when e.is_manual = 1 or v_corr then i.total else e.amount end,
           nds_sum = case when e.is_manual = 1 or v_corr then coalesce(i.nds, 0) else e.nds_sum end,
           total_sum_c = case when e.is_manual = 1 or v_corr then i.total_c else e.total_sum_c end,
           nds_sum_c = case when e.is_manual = 1 or v_corr then i.nds_c else e.nds_sum_c end,
           currency = case when e.is_manual = 1 then coalesce(i.currency, b.currency) else e.currency end,
           rate = case when e.is_manual = 1 then coalesce(i.rate, 1) else e.rate end,
           rate_dt = case when e.is_manual = 1 then i.rate_dt else e.rate_dt end,
           begin_dt = case when e.is_manual = 1 then i.begin_dt else e.begin_dt end,
           end_dt = case when e.is_manual = 1 then i.end_dt else e.end_dt end
      from bvx_bill_edit.entry_rows(a_entries) i
     where e.doc_entry_id = i.id and e.bill_id = v_id;
    if exists (select 1 from bvx_bill_edit.entry_rows(a_entries) where id is null and total is null) then
      perform raise_application_error(-20716, 'Не задана сумма статьи документа');
    end if;
    insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, entry_type_id,
                             sort_order, value_name, value_sum, is_manual, currency, rate, rate_dt, total_sum_c,
                             nds_sum_c, linked_service_type_id, begin_dt, end_dt)
    select coalesce(b.service_group_id, v_groups[1]), b.doc_type_id, b.bill_date, i.total, coalesce(i.nds, 0), i.name,
           v_id, i.entry_type_id, i.sort_order, i.value_name, i.value_sum, 1, coalesce(i.currency, b.currency),
           coalesce(i.rate, 1), i.rate_dt, coalesce(i.total_c, i.total), coalesce(i.nds_c, i.nds, 0),
           i.service_type_id, i.begin_dt, i.end_dt
      from bvx_bill_edit.entry_rows(a_entries) i where i.id is null;
  end if;

  -- The totals are those of the entries in the document's currency; an advance without entries
  -- keeps its own, and so does a document of the billing run that has none (its total is the
  -- run's, and nothing typed here can change it).
  if exists (select 1 from doc_entries where bill_id = v_id) or (coalesce(v_code, '') <> 'ADVANCE' and b.is_manual = 1) then
    select coalesce(sum(coalesce(e.total_sum_c, e.amount)), 0), coalesce(sum(coalesce(e.nds_sum_c, e.nds_sum)), 0)
      into v_total, v_nds
      from doc_entries e where e.bill_id = v_id;
  else
    v_total := b.total_sum;
    v_nds := b.nds_sum;
  end if;
  -- What was paid on a document binds its sums: the payment links follow the total.
  v_paid := b.payed_sum <> 0 or bvx_bill_has_state(v_id, 'PAYED') or bvx_bill_has_state(v_id, 'SOMEPAYED');
  if v_paid and (v_total <> b.total_sum or v_nds <> b.nds_sum) then
    perform raise_application_error(-20719, format('Документ %s оплачен: его суммы не изменяются',
                                                   coalesce(b.bill_number, '#' || b.bill_id)));
  end if;
  -- The editor's parameters: settlement and correction numbers and dates, the receipt mark, and
  -- the date given by hand, which only a manual document takes. A manual document follows the
  -- payment plan of its service group's level.
  if a_params is not null and jsonb_typeof(a_params) <> 'object' then
    perform raise_application_error(-20710, 'Параметры документа переданы не объектом');
  end if;
  update bills
     set client_id = b.client_id, contract_id = b.contract_id, service_group_id = b.service_group_id,
         service_group_ids = b.service_group_ids, doc_type_id = b.doc_type_id, oper_code = b.oper_code,
         currency = b.currency, account_id = b.account_id, bill_group_id = b.bill_group_id, begin_date = b.begin_date,
         end_date = b.end_date, nds_usage = b.nds_usage, bill_base = b.bill_base, bill_number = b.bill_number,
         remark = b.remark, bill_date = b.bill_date, total_sum = v_total, nds_sum = v_nds,
         paym_acc_doc_num = case when a_params is null then paym_acc_doc_num
                                 else nullif(trim(a_params->>'paym_acc_doc_num'), '') end,
         paym_acc_doc_date = case when a_params is null then paym_acc_doc_date
                                  else nullif(a_params->>'paym_acc_doc_date', '')::timestamp end,
         corr_doc_num = case when a_params is null then corr_doc_num else nullif(trim(a_params->>'corr_doc_num'), '') end,
         corr_doc_date = case when a_params is null then corr_doc_date
                              else nullif(a_params->>'corr_doc_date', '')::timestamp end,
         received_date = case when a_params is null then received_date
                              else nullif(a_params->>'received_date', '')::timestamp end,
         received_name = case when a_params is null then received_name else nullif(trim(a_params->>'received_name'), '') end,
         change_date_manual = case when a_params is not null and b.is_manual = 1
                                   then nullif(a_params->>'change_date_manual', '')::timestamp else change_date_manual end,
         payment_plan_id = case when b.is_manual = 1 and b.service_group_id is not null
                                then bvx_payment_plan.plan_for(b.doc_type_id, b.service_group_id, b.bill_group_id)
                                else payment_plan_id end
   where bill_id = v_id
  returning * into b;

  -- The document charges its account with its total, as a run's document does.
  delete from joper where bill_id = v_id and oper_type = 'O'
     and (b.account_id is null or b.total_sum = 0 or account_id <> b.account_id);
  if b.account_id is not null and b.total_sum <> 0 then
    update joper set qty_sum = -b.total_sum, oper_dt = b.bill_date
     where bill_id = v_id and oper_type = 'O' and account_id = b.account_id;
    if not found then
      insert into joper (account_id, qty_sum, oper_type, ref_id, oper_dt, bill_id, remark)
      values (b.account_id, -b.total_sum, 'O', v_id, b.bill_date, v_id, coalesce(b.bill_base, 'Документ вручную'));
    end if;
  end if;
  return v_id;
end
$$;
