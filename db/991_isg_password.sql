-- The ISG password is readable by no staff role, so a copy from another service is made here.
set role brovix_owner;

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Услуги ISG', 'isg_services', 'CBED', 'Оповещения'
 where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'isg_services');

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
