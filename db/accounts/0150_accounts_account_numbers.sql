-- Account numbers: an account saved without a number gets the next one of the mask in the
-- global parameter "account_number_mask" ({#…} is the counter, {yy}, {mm}, {dd}, {yyyy} the
-- date, as in the numerators). Without a mask accounts keep the number they were given, also none.
-- A number already carried by another account is skipped, so generated numbers never repeat one.
create sequence if not exists accounts_number_seq;

insert into parameter_types (param_code, param_category_id, name, value_type, def_value, position, remark)
select 'account_number_mask', c.param_category_id, 'Маска номера балансового счёта', 'C', null, 4,
       'Счёт, сохранённый без номера, получает номер по маске: {#} или {######} - счётчик, {yy}, {mm}, {dd} - дата'
  from parameter_categories c
 where c.code = 'ACCOUNTS'
on conflict (param_code) do nothing;

create or replace function bvx_accounts_number()
returns trigger
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_mask varchar := nullif(trim(get_global_param('account_number_mask')), '');
  v_value bigint;
  v_name varchar;
begin
  if v_mask is null or coalesce(trim(new.name), '') <> '' then
    return new;
  end if;
  loop
    v_value := nextval('accounts_number_seq');
    v_name := bvx_numbering.format_number(v_mask, v_value, localtimestamp(0));
    -- A mask without a counter would give the same number every time.
    if v_name = bvx_numbering.format_number(v_mask, v_value + 1, localtimestamp(0)) then
      v_name := v_name || v_value;
    end if;
    exit when not exists (select 1 from accounts a where a.name = v_name);
  end loop;
  new.name := v_name;
  return new;
end
$$;
drop trigger if exists accounts_number_t on accounts;
create or replace trigger accounts_number_t before insert on accounts
  for each row execute function bvx_accounts_number();
