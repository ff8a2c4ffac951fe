-- The company of a report template: its set of requisites must belong to that company. The
-- report store keeps the two ids; the companies and their requisites are the client card's.
create or replace function bvx_reports_company_check()
returns trigger
language plpgsql
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  if new.company_info_id is not null and new.company_id is not null
     and exists (select 1 from brovix.company_info i where i.company_info_id = new.company_info_id
                  and i.company_id is not null and i.company_id <> new.company_id) then
    perform brovix.raise_application_error(-20489, 'Реквизиты относятся к другой компании');
  end if;
  return new;
end
$$;
revoke all on function bvx_reports_company_check() from public;

drop trigger if exists reports_company_t on reports;
create trigger reports_company_t before insert or update of company_id, company_info_id on reports
  for each row execute function bvx_reports_company_check();
