-- Databases of earlier versions hold a row of applications per program under its executable's
-- name ("bxClients") beside the name its data module logs in with ("Brovix3.Clients"): the staff
-- and group screens listed both, and a grant of the wrong one let nobody in. Each old row is
-- folded into the kept one once (a grant under either name survives; an allow beats a deny of
-- the same group, object and verb) and removed; with no kept row the old one is renamed.
do $$
declare
  p      record;
  r      record;
  v_old  bigint;
  v_kept bigint;
begin
  for p in select * from (values ('bxClients', 'Brovix3.Clients'), ('bxPos', 'Brovix3.POS'),
                                 ('bxBilling', 'Brovix3.Billing'), ('bxTrafora', 'Brovix3.Trafora'),
                                 ('bxBill', 'Brovix3.Bill'), ('bxContact', 'Brovix3.Contact'),
                                 ('bxWinService', 'Brovix3.WinService'), ('bxAdmin', 'Brovix3.Admin'))
                  as v(old_name, kept_name) loop
    select a.application_id into v_old from brovix.applications a where a.name = p.old_name;
    continue when v_old is null;
    select a.application_id into v_kept from brovix.applications a where a.name = p.kept_name;
    if v_kept is null then
      update brovix.applications a set name = p.kept_name where a.application_id = v_old;
      continue;
    end if;

    insert into brovix.user_app_belong_to (application_id, personal_id)
    select v_kept, b.personal_id from brovix.user_app_belong_to b where b.application_id = v_old
    on conflict do nothing;
    insert into brovix.personal_group_apps (personal_group_id, application_id)
    select g.personal_group_id, v_kept from brovix.personal_group_apps g where g.application_id = v_old
    on conflict do nothing;

    -- A security object of the old program whose code the kept one has too: its rights and
    -- report links go to the kept object; any other object simply changes program.
    for r in select o.obj_id, o.verbs, k.obj_id as kept_obj, k.verbs as kept_verbs
               from brovix.app_sec_objects o
               join brovix.app_sec_objects k on k.application_id = v_kept and k.obj_code = o.obj_code
              where o.application_id = v_old loop
      update brovix.app_sec_objects k
         set verbs = k.verbs || (select coalesce(string_agg(v.verb, '' order by v.n), '')
                                   from regexp_split_to_table(r.verbs, '') with ordinality as v(verb, n)
                                  where strpos(r.kept_verbs, v.verb) = 0)
       where k.obj_id = r.kept_obj;
      insert into brovix.app_sec (application_id, personal_group_id, obj_id, verb, permission)
      select case when s.application_id = v_old then v_kept else s.application_id end,
             s.personal_group_id, r.kept_obj, s.verb, s.permission
        from brovix.app_sec s where s.obj_id = r.obj_id
      on conflict (coalesce(application_id, 0), coalesce(personal_group_id, 0), obj_id, verb)
      do update set permission = greatest(app_sec.permission, excluded.permission);
      insert into brovix.rep_app_sec (report_id, obj_id)
      select l.report_id, r.kept_obj from brovix.rep_app_sec l where l.obj_id = r.obj_id
      on conflict do nothing;
      delete from brovix.app_sec_objects o where o.obj_id = r.obj_id;
    end loop;
    update brovix.app_sec_objects o set application_id = v_kept where o.application_id = v_old;

    -- Rights rows tied to the old program (of objects of any program).
    insert into brovix.app_sec (application_id, personal_group_id, obj_id, verb, permission)
    select v_kept, s.personal_group_id, s.obj_id, s.verb, s.permission
      from brovix.app_sec s where s.application_id = v_old
    on conflict (coalesce(application_id, 0), coalesce(personal_group_id, 0), obj_id, verb)
    do update set permission = greatest(app_sec.permission, excluded.permission);
    delete from brovix.app_sec s where s.application_id = v_old;

    update brovix.report_groups g set application_id = v_kept where g.application_id = v_old;
    update brovix.reports x set application_id = v_kept where x.application_id = v_old;
    update brovix.user_sessions s set application_id = v_kept where s.application_id = v_old;
    update brovix.applications a
       set last_version = greatest(a.last_version, (select o.last_version from brovix.applications o
                                                     where o.application_id = v_old))
     where a.application_id = v_kept;
    delete from brovix.applications a where a.application_id = v_old;
  end loop;
end
$$;
