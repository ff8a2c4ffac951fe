-- Currency rates as the rates list edits them: a dated pair with an exact rate; the staff member
-- who entered it is the session's own, never a value the program sends.

create schema if not exists bvx_curr_rates authorization brovix_owner;
grant usage on schema bvx_curr_rates to brovix_staff;

create or replace function bvx_curr_rates.save_rate(a_old_from varchar, a_old_to varchar, a_old_date date,
                                                    a_from varchar, a_to varchar, a_date date, a_rate numeric)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('currency_rates', case when a_old_from is null then 'C' else 'E' end);
  if a_from is null or a_to is null or a_from = a_to then
    perform raise_application_error(-20710, 'Неверно заданы валюты');
  end if;
  if a_rate is null or a_rate <= 0 then
    perform raise_application_error(-20711, 'Неверно задан курс');
  end if;
  if a_date is null then
    perform raise_application_error(-20712, 'Не задана дата курса');
  end if;
  -- A rate is of a day, whatever time came with it.
  a_date := date_trunc('day', a_date);
  if a_old_from is not null then
    delete from currency_rates where currency_from = a_old_from and currency_to = a_old_to and rate_date = a_old_date;
    if not found then
      perform raise_application_error(-20713, 'Курс не найден');
    end if;
  end if;
  if exists (select 1 from currency_rates where currency_from = a_from and currency_to = a_to and rate_date = a_date) then
    perform raise_application_error(-20714, 'Курс ' || a_from || '/' || a_to || ' на ' || to_char(a_date, 'DD.MM.YYYY')
                                            || ' уже задан');
  end if;
  insert into currency_rates (currency_from, currency_to, rate_date, rate, user_id)
  values (a_from, a_to, a_date, a_rate, bvx_current_personal_id());
end
$$;

create or replace function bvx_curr_rates.delete_rate(a_from varchar, a_to varchar, a_date date)
returns void
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('currency_rates', 'D');
  delete from currency_rates where currency_from = a_from and currency_to = a_to and rate_date = a_date;
end
$$;

revoke execute on all functions in schema bvx_curr_rates from public;
grant execute on all functions in schema bvx_curr_rates to brovix_staff;
