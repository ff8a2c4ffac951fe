-- One effective right (get_permission) looked up directly: every right check of the server's
-- routines comes here, and working out all of the user's rights to keep one (get_user_permissions)
-- cost more than the statements the queue's worker runs per task. The same rows decide in the
-- same way: the object code's rows of the user's groups when there are any (one allowing group is
-- enough), else the default rows; null when no row decides.

create index if not exists app_sec_objects_obj_code_ix on app_sec_objects (obj_code);
create index if not exists app_sec_obj_verb_ix on app_sec (obj_id, verb);

create or replace function get_permission(a_pid bigint, a_aid bigint, a_obj_code varchar, a_verb char)
returns smallint
language plpgsql stable
as $$
begin
  return (select coalesce(max(s.permission) filter (where s.personal_group_id is not null),
                          max(s.permission))::smallint
            from brovix.app_sec_objects o
            join brovix.app_sec s on s.obj_id = o.obj_id
           where o.obj_code = a_obj_code and s.verb = a_verb
             and (s.application_id is null or s.application_id = a_aid)
             and (s.personal_group_id is null
                  or exists (select 1 from brovix.personal p
                              where p.personal_id = a_pid and p.personal_group_id = s.personal_group_id)
                  or exists (select 1 from brovix.personal_groups_belongs b
                              where b.personal_id = a_pid and b.personal_group_id = s.personal_group_id)));
end
$$;
