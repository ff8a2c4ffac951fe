-- The demo operators log in to the cash desk's program, which registers as "Brovix3.POS".
insert into personal_group_apps (personal_group_id, application_id)
select g.personal_group_id, a.application_id
  from personal_groups g, applications a
 where g.name = 'Операторы' and a.name = 'Brovix3.POS'
   and not exists (select 1 from personal_group_apps x
                    where x.personal_group_id = g.personal_group_id and x.application_id = a.application_id);
