-- The day a delay of a_qty units (DD days, W weeks, MM months, Q quarters, YYYY years; none:
-- days) ends when counted from a_from. With a day group, days are counted among the group's
-- days only (a_qty working days: the a_qty-th working day after a_from; 0: a_from when it is one,
-- else the next), and a delay of another unit ending on a day outside the group moves on to the
-- group's next day. Null for no delay or a negative one.
drop function if exists bvx_payment_plan.delay_end(pg_catalog.date, integer, varchar, bigint);
-- The day and the delay come as the programs bind them (a timestamp, a 64-bit number).
create or replace function bvx_payment_plan.delay_end(a_from_day timestamp, a_delay bigint, a_unit varchar,
                                                      a_day_group_id bigint)
returns pg_catalog.date
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  a_from pg_catalog.date := a_from_day::pg_catalog.date;
  a_qty  integer := a_delay::integer;
  v_unit varchar := coalesce(nullif(a_unit, ''), 'DD');
  v_end  pg_catalog.date;
begin
  if a_from is null or a_qty is null or a_qty < 0 then
    return null;
  end if;
  if v_unit not in ('DD', 'W', 'MM', 'Q', 'YYYY') then
    perform raise_application_error(-20966, format('Неизвестная единица срока: %s', v_unit));
  end if;
  if v_unit = 'DD' and a_day_group_id is not null then
    -- A year past the last week is room enough for any group with a day a week, holidays and all.
    select d::pg_catalog.date into v_end
      from generate_series((a_from + case when a_qty = 0 then 0 else 1 end)::timestamp,
                           (a_from + (a_qty + 1) * 7 + 366)::timestamp, interval '1 day') d
     where bvx_calendar.day_in_group(d, a_day_group_id)
     order by d
    offset greatest(a_qty - 1, 0) limit 1;
  else
    v_end := (a_from + case v_unit when 'DD' then make_interval(days => a_qty)
                                   when 'W' then make_interval(weeks => a_qty)
                                   when 'MM' then make_interval(months => a_qty)
                                   when 'Q' then make_interval(months => 3 * a_qty)
                                   else make_interval(years => a_qty) end)::pg_catalog.date;
    if a_day_group_id is not null then
      select d::pg_catalog.date into v_end
        from generate_series(v_end::timestamp, (v_end + 373)::timestamp, interval '1 day') d
       where bvx_calendar.day_in_group(d, a_day_group_id)
       order by d limit 1;
    end if;
  end if;
  if v_end is null then
    perform raise_application_error(-20966, format('В группе дней %s нет дней, по которым отсчитывается срок', a_day_group_id));
  end if;
  return v_end;
end
$$;

-- The two dates of a document of the plan dated a_bill_date. The disconnection date is never
-- before the due date: a client is not cut off for a document not yet due.
create or replace function bvx_payment_plan.due_dates(a_plan_id bigint, a_bill_date timestamp,
                                                      out pay_due_dt pg_catalog.date, out disconnect_dt pg_catalog.date)
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  p brovix.payment_plans%rowtype;
begin
  if a_plan_id is null or a_bill_date is null then
    return;
  end if;
  select * into p from brovix.payment_plans where payment_plan_id = a_plan_id;
  if not found then
    return;
  end if;
  pay_due_dt := bvx_payment_plan.delay_end(a_bill_date::pg_catalog.date, p.pay_delay, p.pay_delay_period, p.pay_delay_day_group_id);
  disconnect_dt := bvx_payment_plan.delay_end(a_bill_date::pg_catalog.date, p.off_delay, p.off_delay_period, p.off_delay_day_group_id);
  if disconnect_dt < pay_due_dt then
    disconnect_dt := pay_due_dt;
  end if;
end
$$;

-- Writers that give a document a plan without its dates (a manual document takes its plan after
-- it is written), or change its plan or date, get the dates of the plan; a storno document has
-- none. The making of documents writes them itself.
create or replace function bvx_payment_plan.bills_due_dates_trg()
returns trigger
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if new.storno_bill_id is not null then
    new.pay_due_dt := null;
    new.disconnect_dt := null;
  elsif tg_op = 'INSERT' then
    if new.payment_plan_id is not null and new.pay_due_dt is null and new.disconnect_dt is null then
      select d.pay_due_dt, d.disconnect_dt into new.pay_due_dt, new.disconnect_dt
        from bvx_payment_plan.due_dates(new.payment_plan_id, new.bill_date) d;
    end if;
  elsif new.payment_plan_id is distinct from old.payment_plan_id or new.bill_date is distinct from old.bill_date then
    select d.pay_due_dt, d.disconnect_dt into new.pay_due_dt, new.disconnect_dt
      from bvx_payment_plan.due_dates(new.payment_plan_id, new.bill_date) d;
  end if;
  return new;
end
$$;
create or replace trigger bills_due_dates before insert or update of payment_plan_id, bill_date, storno_bill_id on bills
  for each row execute function bvx_payment_plan.bills_due_dates_trg();

revoke execute on function bvx_payment_plan.delay_end(timestamp, bigint, varchar, bigint),
  bvx_payment_plan.due_dates(bigint, timestamp), bvx_payment_plan.bills_due_dates_trg() from public;
grant execute on function bvx_payment_plan.delay_end(timestamp, bigint, varchar, bigint),
  bvx_payment_plan.due_dates(bigint, timestamp), bvx_payment_plan.bills_due_dates_trg() to brovix_staff;
