-- The full name starts as the code once, when the column comes; a name the staff cleared later
-- stays cleared when the file is applied again.
do $$
declare
  v_new_name boolean := not exists (select 1 from pg_attribute where attrelid = 'brovix.company_info'::regclass
                                       and attname = 'name' and not attisdropped);
begin
  alter table brovix.company_info
    alter column company_info_id set default nextval('brovix.company_info_seq'),
    add column if not exists created            timestamp(0) default localtimestamp(0),
    add column if not exists name               varchar(1024),
    add column if not exists address_str        varchar(1024),
    add column if not exists address_postal_str varchar(1024),
    add column if not exists ceo_id             bigint references brovix.personal,
    add column if not exists accountant_id      bigint references brovix.personal,
    add column if not exists remark             varchar(256);
  if v_new_name then
    update brovix.company_info set name = code;
  end if;
end
$$;
