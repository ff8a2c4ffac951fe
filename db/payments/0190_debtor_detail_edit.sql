-- A debtor's detail edited on its own (its balance account, bill, debt and text) and the texts a
-- detail is notified with when it has none of its own.

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select v.code, c.param_category_id, v.name, 'C', v.def, v.pos, v.remark
  from parameter_categories c
 cross join (values
   ('MSG_CL_DEBT_DETAIL_BILL', 'Текст уведомления о задолженности по счёту',
    'Уважаемый клиент %CLIENT_NAME%! По счёту %BILL% на %DATE% за Вами числится задолженность %DEBT% %CURRENCY%. Просим погасить задолженность.',
    20, 'Детализация по биллинговым счетам; %CLIENT_NAME%, %BILL%, %ACCOUNT%, %DATE%, %DEBT%, %CURRENCY%'),
   ('MSG_CL_DEBT_DETAIL_ACCOUNT', 'Текст уведомления о задолженности по балансовому счёту',
    'Уважаемый клиент %CLIENT_NAME%! По балансовому счёту %ACCOUNT% на %DATE% за Вами числится задолженность %DEBT% %CURRENCY%. Просим погасить задолженность.',
    21, 'Детализация по балансовым счетам; %CLIENT_NAME%, %BILL%, %ACCOUNT%, %DATE%, %DEBT%, %CURRENCY%')
 ) v(code, name, def, pos, remark)
 where c.code = 'PAYMENTS'
on conflict (param_code) do nothing;

-- The text a detail is notified with: its own, else the one of the calculation mode (by bill in
-- mode 0, by balance account otherwise) with the detail's values put in.
create or replace function bvx_debtors.detail_text(a_detail_id bigint)
returns varchar
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select coalesce(nullif(btrim(x.text), ''),
           replace(replace(replace(replace(replace(replace(
             get_global_param(case when coalesce(o.calc_debt_mode, 0) = 0 then 'MSG_CL_DEBT_DETAIL_BILL'
                                   else 'MSG_CL_DEBT_DETAIL_ACCOUNT' end),
             '%CLIENT_NAME%', coalesce(c.name, '')),
             '%BILL%', coalesce(b.bill_number, '')),
             '%ACCOUNT%', coalesce(a.name, a.remark, '')),
             '%DATE%', to_char(d.date_on, 'DD.MM.YYYY')),
             '%DEBT%', to_char(coalesce(x.debt, 0), 'FM999999999990.00')),
             '%CURRENCY%', coalesce(x.currency, '')))::varchar
    from jt_client_debts_details x
    join jt_client_debts d on d.jt_client_debts_id = x.jt_client_debts_id
    join clients c on c.client_id = d.client_id
    left join accounts a on a.account_id = x.account_id
    left join bills b on b.bill_id = x.bill_id
    left join jt_client_debts_options o on o.id = 1
   where x.jt_client_debts_details_id = a_detail_id
$$;

-- What a detail may be set to: the visible balance accounts of the debtor's client (kind 'A') and its
-- bills whose dates fall in the debtor's period by the options' bill-date mode (kind 'B': mode 0
-- begin and end inside, mode 1 the bill date inside; another mode offers no bill).
create or replace function bvx_debtors.detail_choices(a_detail_id bigint)
returns table (kind varchar, id bigint, name varchar, currency varchar)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  with d as (
    select j.client_id, j.date_from, j.date_on, coalesce(o.bill_date_cons_mode, 0) mode
      from jt_client_debts_details x
      join jt_client_debts j on j.jt_client_debts_id = x.jt_client_debts_id
      left join jt_client_debts_options o on o.id = 1
     where x.jt_client_debts_details_id = a_detail_id
  )
  select 'A'::varchar, a.account_id, coalesce(a.name, a.remark, a.account_id::text)::varchar, a.currency::varchar
    from d join accounts a on a.client_id = d.client_id
    join account_cats ac on ac.account_cat = a.account_cat and ac.is_hidden = 0
  union all
  select 'B'::varchar, b.bill_id, b.bill_number::varchar, b.currency::varchar
    from d join bills b on b.client_id = d.client_id
   where (d.mode = 0 and b.begin_date::date >= coalesce(d.date_from, '-infinity'::date) and b.end_date::date <= d.date_on)
      or (d.mode = 1 and b.bill_date::date >= coalesce(d.date_from, '-infinity'::date) and b.bill_date::date <= d.date_on)
   order by 1, 3, 2
$$;

-- Changes one detail: its balance account and bill (each the client's own, the bill among those
-- detail_choices offers; none for neither), its debt (rounded to kopecks) and its text (empty: the
-- mode's text applies). The currency follows the bill, else the account. The debtor row and its
-- history stay. The caller commits.
create or replace procedure bvx_debtors.edit_detail(a_detail_id bigint, a_account_id bigint, a_bill_id bigint,
                                                    a_debt numeric, a_text varchar)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_currency varchar;
begin
  perform bvx_rights.check('jt_client_debts', 'E');
  perform 1 from jt_client_debts_details where jt_client_debts_details_id = a_detail_id for update;
  if not found then
    perform raise_application_error(-20998, format('Детализация задолженности %s не найдена', a_detail_id));
  end if;
  if a_account_id is not null then
    select c.currency into v_currency from bvx_debtors.detail_choices(a_detail_id) c
     where c.kind = 'A' and c.id = a_account_id;
    if not found then
      perform raise_application_error(-20998, format('Балансовый счёт %s не принадлежит клиенту должника', a_account_id));
    end if;
  end if;
  if a_bill_id is not null then
    select c.currency into v_currency from bvx_debtors.detail_choices(a_detail_id) c
     where c.kind = 'B' and c.id = a_bill_id;
    if not found then
      perform raise_application_error(-20998,
        format('Счёт %s не принадлежит клиенту должника или лежит вне периода задолженности', a_bill_id));
    end if;
  end if;
  if a_text is not null and length(a_text) > 512 then
    perform raise_application_error(-20998, 'Текст уведомления длиннее 512 знаков');
  end if;
  update jt_client_debts_details
     set account_id = a_account_id, bill_id = a_bill_id, currency = coalesce(v_currency, currency),
         debt = round(a_debt, 2), text = nullif(btrim(a_text), ''),
         changed = localtimestamp(0), changer = bvx_current_personal_id()
   where jt_client_debts_details_id = a_detail_id;
end
$$;

revoke execute on function bvx_debtors.detail_text(bigint), bvx_debtors.detail_choices(bigint) from public;
revoke execute on procedure bvx_debtors.edit_detail(bigint, bigint, bigint, numeric, varchar) from public;
grant execute on function bvx_debtors.detail_text(bigint), bvx_debtors.detail_choices(bigint) to brovix_staff;
grant execute on procedure bvx_debtors.edit_detail(bigint, bigint, bigint, numeric, varchar) to brovix_staff;
