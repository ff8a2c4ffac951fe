create or replace procedure bvx_isg_copy_password(a_service_id bigint, a_from_service_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('isg_services', 'E');
  update isg_services
     set passwd = (select f.passwd from isg_services f where f.isg_service_id = a_from_service_id)
   where isg_service_id = a_service_id;
end
$$;
