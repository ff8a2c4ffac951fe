-- Group operations on resources: one resource in each of many service groups, a bulk change of
-- the chosen fields, and the locks of many resources. Each runs in the caller's transaction, so
-- that the screen adds its locks and the re-billing question before its one commit, and each
-- answers per row.

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Групповые операции с ресурсами', 'wire_group_operations', 'BCED', 'Клиенты'
 where not exists (select 1 from app_sec_objects where application_id is null
                      and obj_code = 'wire_group_operations');
