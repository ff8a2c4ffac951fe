-- The right the routine checks: a right no row grants is refused, so it is registered here.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Балансовые счета', 'accounts', 'CBED', 'Балансовые счета'
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = 'accounts');
