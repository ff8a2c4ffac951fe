-- One effective right (get_permission) looked up directly: every right check of the server's
-- routines comes here, and working out all of the user's rights to keep one (get_user_permissions)
-- cost more than the statements the queue's worker runs per task. The same rows decide in the
-- same way: the object code's rows of the user's groups when there are any (one allowing group is
-- enough), else the default rows; null when no row decides.

create index if not exists app_sec_objects_obj_code_ix on app_sec_objects (obj_code);
create index if not exists app_sec_obj_verb_ix on app_sec (obj_id, verb);
