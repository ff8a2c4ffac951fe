-- Group operations on service groups: the bulk delete takes only the groups nothing uses and
-- answers for each group; the search is the client's (it only reads).

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Групповые операции с группами услуг', 'service_gr_group_operations', 'BCED', 'Клиенты'
 where not exists (select 1 from app_sec_objects where application_id is null
                      and obj_code = 'service_gr_group_operations');
