-- The destination code that serves a number: the longest active full code of the class that
-- begins it (null when none does). a_on_dt: the day the code must be active on (null: any).
-- In plpgsql, read when called: the codes' class and period columns come with the modules
-- above, whose files load after this one.
create or replace function bvx_zpc.find_phone_code(a_number varchar, a_service_class char, a_on_dt timestamp)
returns bigint
language plpgsql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return (select p.phone_code_id
            from phone_codes p
           where p.full_phone_code is not null and p.full_phone_code <> ''
             and a_number like replace(replace(replace(p.full_phone_code, '\', '\\'), '%', '\%'), '_', '\_') || '%'
             and (a_service_class is null or p.service_class = a_service_class)
             and (a_on_dt is null
                  or ((p.begin_dt is null or p.begin_dt <= a_on_dt) and (p.end_dt is null or p.end_dt >= a_on_dt)))
           order by length(p.full_phone_code) desc, p.phone_code_id
           limit 1);
end
$$;
grant execute on function bvx_zpc.find_phone_code(varchar, char, timestamp) to brovix_staff;
