-- wire_nominals, defined with db/prepaid/0150_prepaid_pin_generation.sql, refers to period_codes.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.wire_nominals'::regclass and conname = 'wire_nominals_expired_period_fkey') then
    alter table brovix.wire_nominals add constraint wire_nominals_expired_period_fkey foreign key (expired_period) references period_codes;
  end if;
end
$$;

-- jt_gen_pincodes, defined with db/prepaid/0150_prepaid_pin_generation.sql, refers to period_codes.
do $$
begin
  if not exists (select 1 from pg_catalog.pg_constraint where conrelid = 'brovix.jt_gen_pincodes'::regclass and conname = 'jt_gen_pincodes_expired_period_fkey') then
    alter table brovix.jt_gen_pincodes add constraint jt_gen_pincodes_expired_period_fkey foreign key (expired_period) references period_codes;
  end if;
end
$$;
