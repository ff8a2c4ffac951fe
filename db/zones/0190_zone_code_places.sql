-- The place of a code (country, region, city; null: not set), written by the code card in the
-- same piece of work as the code itself.
create or replace procedure bvx_zpc.set_phone_code_place(a_phone_code_id bigint, a_country_id bigint,
                                                         a_region_id bigint, a_city_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('phone_codes', 'E');
  if a_region_id is not null and not exists (select 1 from regions where region_id = a_region_id) then
    perform raise_application_error(-20466, 'Регион не найден');
  end if;
  update phone_codes
     set country_id = a_country_id, region_id = a_region_id, city_id = a_city_id
   where phone_code_id = a_phone_code_id
     and (country_id, region_id, city_id) is distinct from (a_country_id, a_region_id, a_city_id);
end
$$;

revoke execute on procedure bvx_zpc.set_phone_code_place(bigint, bigint, bigint, bigint) from public;

grant execute on procedure bvx_zpc.set_phone_code_place(bigint, bigint, bigint, bigint) to brovix_staff;
