-- What the cash desk shows beside a bill and how it pays it: the bill's payment plan (a plan
-- with no_reg_account = 1 takes the payment on the account, not on the bill), the client's
-- phone and address, and the state of a payment's fiscal documents.

create sequence if not exists payment_plans_seq;
create table if not exists payment_plans (
  payment_plan_id bigint primary key default nextval('payment_plans_seq'),
  name            varchar(200) not null,
  no_reg_account  integer not null default 0 check (no_reg_account in (0, 1)),
  remark          varchar(1000)
);
revoke insert, update, delete on payment_plans from brovix_staff;
grant select on payment_plans to brovix_staff;

-- A client's value by a list of sources: alternatives joined by '|', the first that gives a
-- value wins; an alternative is a client parameter code, or contact codes "client_contacts$CODE"
-- joined by '/', whose values come joined by ", ".
create or replace function get_client_param_f(a_client_id bigint, a_spec varchar)
returns varchar
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_alt   varchar;
  v_codes varchar[];
  v_value varchar;
begin
  foreach v_alt in array string_to_array(coalesce(a_spec, ''), '|') loop
    v_alt := trim(v_alt);
    continue when v_alt = '';
    if v_alt like 'client\_contacts$%' then
      select array_agg(substr(trim(x), length('client_contacts$') + 1))
        into v_codes
        from unnest(string_to_array(v_alt, '/')) x
       where trim(x) like 'client\_contacts$%';
      select string_agg(cc.value, ', ' order by array_position(v_codes, cc.param_code::varchar), cc.value)
        into v_value
        from client_contacts cc
       where cc.client_id = a_client_id and cc.param_code = any (v_codes);
    else
      v_value := get_client_param(a_client_id, v_alt, 0);
    end if;
    if coalesce(v_value, '') <> '' then
      return v_value;
    end if;
  end loop;
  return null;
end
$$;
grant execute on function get_client_param_f(bigint, varchar) to brovix_staff;
