-- A service line of a template names a value-calculation method that exists; a method removed
-- later leaves the line without one.
do $$
begin
  if not exists (select 1 from pg_constraint where conname = 'tmpl_details_discount_method_fk') then
    alter table tmpl_details add constraint tmpl_details_discount_method_fk
      foreign key (discount_method_id) references discount_methods on delete set null;
  end if;
end $$;
