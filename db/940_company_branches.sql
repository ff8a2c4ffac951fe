set role brovix_owner;

-- The company's branches and requisites as bxAdmin keeps them: the full name, both addresses,
-- the director and the chief accountant, the export code and a remark. At most one branch is
-- the default one; the index decides it, whatever the writer does.

create sequence if not exists company_info_seq start 1000;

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

create unique index if not exists company_info_one_default on company_info ((1)) where is_default = 1;
