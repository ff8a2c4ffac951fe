-- Writes a plan (json of the payment_plans columns; a new one without payment_plan_id), then
-- exactly the given rates (json array of payment_plan_currs rows; null leaves them alone) and,
-- unless a_classifier_ids is null, exactly these classifier links, in the caller's one
-- transaction. A plan with the key of another is refused with the screens' message. Returns the
-- plan's id.
create or replace function bvx_payment_plan.save_plan(a_plan jsonb, a_rates jsonb, a_classifier_ids bigint[])
returns bigint
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  p payment_plans;
  v_id bigint;
begin
  p := jsonb_populate_record(null::payment_plans, a_plan);
  if p.bill_group_id is null or p.currency is null or p.period is null then
    perform raise_application_error(-20972, 'Укажите группу счетов, валюту и период');
  end if;
  begin
    if p.payment_plan_id is null then
      perform bvx_rights.check('payment_plans', 'C');
      insert into payment_plans (name, no_reg_account, remark, client_group_id, contract_id, service_group_id,
                                 bill_group_id, doc_type_id, account_type, currency, period, pay_delay, delay_type,
                                 pay_delay_period, pay_delay_day_group_id, off_delay, off_delay_period,
                                 off_delay_day_group_id, payment_type, nds_usage, rate_date_type, fix_beg_end_dt,
                                 is_auto_payment, stop_on_curr_notfound, service_class, oper_code, srv_doc_no,
                                 need_bet_group, nds_on_total, search_prepaid, check_srv_period, group_be_period,
                                 skip_generation, bind_to_payment, group_sg, check_contract_classifier, company_info_id)
      values (p.name, coalesce(p.no_reg_account, 0), p.remark, p.client_group_id, p.contract_id, p.service_group_id,
              p.bill_group_id, p.doc_type_id, p.account_type, p.currency, p.period, p.pay_delay, p.delay_type,
              p.pay_delay_period, p.pay_delay_day_group_id, p.off_delay, p.off_delay_period, p.off_delay_day_group_id,
              p.payment_type, coalesce(p.nds_usage, 0), coalesce(p.rate_date_type, 'O'), coalesce(p.fix_beg_end_dt, 0),
              p.is_auto_payment, p.stop_on_curr_notfound, p.service_class, coalesce(p.oper_code, '<all>'), p.srv_doc_no,
              coalesce(p.need_bet_group, 0), coalesce(p.nds_on_total, 0), coalesce(p.search_prepaid, 0),
              coalesce(p.check_srv_period, 0), coalesce(p.group_be_period, 0), coalesce(p.skip_generation, 0),
              p.bind_to_payment, coalesce(p.group_sg, 1), coalesce(p.check_contract_classifier, 0), p.company_info_id)
      returning payment_plan_id into v_id;
    else
      perform bvx_rights.check('payment_plans', 'E');
      v_id := p.payment_plan_id;
      update payment_plans
         set name = p.name, no_reg_account = coalesce(p.no_reg_account, 0), remark = p.remark,
             client_group_id = p.client_group_id, contract_id = p.contract_id, service_group_id = p.service_group_id,
             bill_group_id = p.bill_group_id, doc_type_id = p.doc_type_id, account_type = p.account_type,
             currency = p.currency, period = p.period, pay_delay = p.pay_delay, delay_type = p.delay_type,
             pay_delay_period = p.pay_delay_period, pay_delay_day_group_id = p.pay_delay_day_group_id,
             off_delay = p.off_delay, off_delay_period = p.off_delay_period,
             off_delay_day_group_id = p.off_delay_day_group_id, payment_type = p.payment_type,
             nds_usage = coalesce(p.nds_usage, 0), rate_date_type = coalesce(p.rate_date_type, 'O'),
             fix_beg_end_dt = coalesce(p.fix_beg_end_dt, 0), is_auto_payment = p.is_auto_payment,
             stop_on_curr_notfound = p.stop_on_curr_notfound, service_class = p.service_class,
             oper_code = coalesce(p.oper_code, '<all>'), srv_doc_no = p.srv_doc_no,
             need_bet_group = coalesce(p.need_bet_group, 0), nds_on_total = coalesce(p.nds_on_total, 0),
             search_prepaid = coalesce(p.search_prepaid, 0), check_srv_period = coalesce(p.check_srv_period, 0),
             group_be_period = coalesce(p.group_be_period, 0), skip_generation = coalesce(p.skip_generation, 0),
             bind_to_payment = p.bind_to_payment, group_sg = coalesce(p.group_sg, 1),
             check_contract_classifier = coalesce(p.check_contract_classifier, 0), company_info_id = p.company_info_id
       where payment_plan_id = v_id;
      if not found then
        perform raise_application_error(-20973, 'Условие оплаты не найдено: его удалили');
      end if;
    end if;
  exception when unique_violation then
    perform raise_application_error(-20974, 'Для указанных параметров (тип документа, группа счетов, класс услуг, '
                                    'оператор и индекс группировки) уже есть условие оплаты');
  end;
  if a_rates is not null then
    perform bvx_rights.check('payment_plan_currs', 'E');
    if exists (select 1 from jsonb_to_recordset(a_rates) r(rate numeric) where r.rate is null or (r.rate <> -1 and r.rate <= 0)) then
      perform raise_application_error(-20975, 'Укажите курс валюты');
    end if;
    delete from payment_plan_currs c
     where c.payment_plan_id = v_id
       and not exists (select 1 from jsonb_to_recordset(a_rates) r(currency varchar, begin_date timestamp)
                        where r.currency = c.currency and r.begin_date = c.begin_date);
    insert into payment_plan_currs (payment_plan_id, currency, begin_date, rate, percent, rate_or_high)
    select v_id, r.currency, r.begin_date, r.rate, coalesce(r.percent, 0), r.rate_or_high
      from jsonb_to_recordset(a_rates) r(currency varchar, begin_date timestamp, rate numeric, percent numeric,
                                         rate_or_high numeric)
    on conflict (payment_plan_id, currency, begin_date) do update
      set rate = excluded.rate, percent = excluded.percent, rate_or_high = excluded.rate_or_high
      where (payment_plan_currs.rate, payment_plan_currs.percent, payment_plan_currs.rate_or_high)
            is distinct from (excluded.rate, excluded.percent, excluded.rate_or_high);
  end if;
  if a_classifier_ids is not null then
    delete from payment_plan_classifiers where payment_plan_id = v_id and classifier_id <> all (a_classifier_ids);
    insert into payment_plan_classifiers (payment_plan_id, classifier_id)
    select v_id, c from unnest(a_classifier_ids) c
    on conflict do nothing;
  end if;
  return v_id;
end
$$;

-- The plan a document of a type for a service group is made by: that of the nearest link
-- (service group, contract, the service group's or client's client group, default) of the
-- group's service class before one without a class, leaving out plans not used for making.
create or replace function bvx_payment_plan.plan_for(a_doc_type_id bigint, a_service_group_id bigint, a_bill_group_id bigint)
returns bigint
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select p.payment_plan_id
    from service_groups sg
    join client_contracts cc on cc.contract_id = sg.contract_id
    join clients c on c.client_id = cc.client_id
    join payment_plans p on p.doc_type_id = a_doc_type_id and p.skip_generation = 0
   where sg.service_group_id = a_service_group_id
     and (a_bill_group_id is null or p.bill_group_id = a_bill_group_id)
     and (p.service_class is null or p.service_class = sg.service_class)
     and (p.service_group_id = sg.service_group_id
          or (p.service_group_id is null and p.contract_id = sg.contract_id)
          or (p.contract_id is null and p.client_group_id in (sg.client_group_id, c.client_group_id))
          or (p.contract_id is null and p.client_group_id is null))
   order by case when p.service_group_id is not null then 1 when p.contract_id is not null then 2
                 when p.client_group_id = sg.client_group_id then 3 when p.client_group_id is not null then 4 else 5 end,
            p.service_class nulls last, p.payment_plan_id
   limit 1
$$;

-- The grouping index of a document: the document editor sets it, and the payment plan of a
-- document is that of its index (a plan of the same srv_doc_no before one of none).

-- The plan a document of a type, service group and grouping index (0 or null: none) is made by:
-- as plan_for of three, among the plans of that index or of none, one of the index first.
create or replace function bvx_payment_plan.plan_for(a_doc_type_id bigint, a_service_group_id bigint,
                                                     a_bill_group_id bigint, a_doc_no bigint)
returns bigint
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select p.payment_plan_id
    from service_groups sg
    join client_contracts cc on cc.contract_id = sg.contract_id
    join clients c on c.client_id = cc.client_id
    join payment_plans p on p.doc_type_id = a_doc_type_id and p.skip_generation = 0
   where sg.service_group_id = a_service_group_id
     and (a_bill_group_id is null or p.bill_group_id = a_bill_group_id)
     and (p.service_class is null or p.service_class = sg.service_class)
     and (coalesce(p.srv_doc_no, 0) = 0 or p.srv_doc_no = coalesce(a_doc_no, 0))
     and (p.service_group_id = sg.service_group_id
          or (p.service_group_id is null and p.contract_id = sg.contract_id)
          or (p.contract_id is null and p.client_group_id in (sg.client_group_id, c.client_group_id))
          or (p.contract_id is null and p.client_group_id is null))
   order by case when p.service_group_id is not null then 1 when p.contract_id is not null then 2
                 when p.client_group_id = sg.client_group_id then 3 when p.client_group_id is not null then 4 else 5 end,
            p.service_class nulls last, coalesce(p.srv_doc_no, 0) = 0, p.payment_plan_id
   limit 1
$$;
