reset role;
do $$
declare
  r record;
begin
  for r in select * from (values
      ('petrov', 'SCRAM-SHA-256$4096:5uHQcHm9dgJWUBEssVbe8g==$Qla+e8v4GYBrRhA4T9jyvlSnsye+JCxgqVT7miCemgc=:X4azlymVtcM/EHYiB49fObA49IrFbVRv0SpWq5wM2cw='),
      ('ivanov', 'SCRAM-SHA-256$4096:FuFnlukOzJCw3ez36HE6mQ==$vl01B27unL09BUMzyGJp/HAWleh9KvYJQd6eJi/Quf0=:jsXcTKYDsBHvQNX/R1sukDlZ2yeFaTiTF8zwsKXfZi4='))
      as v(login, verifier) loop
    if not exists (select 1 from pg_roles where rolname = r.login) then
      execute format('create role %I login password %L', r.login, r.verifier);
    end if;
    if not pg_has_role(r.login, 'brovix_staff', 'MEMBER') then
      execute format('grant brovix_staff to %I', r.login);
    end if;
  end loop;
  if not pg_has_role('petrov', 'brovix_admin', 'MEMBER') then
    grant brovix_admin to petrov;
  end if;
end
$$;
set role brovix_owner;

insert into comp_departments (name) values ('Администрация'), ('Абонентский отдел');
insert into comp_stuff (name) values ('Директор'), ('Оператор');
insert into personal_groups (name, access_level) values ('Администраторы', 10), ('Операторы', 1);

insert into personal (last_name, first_name, sec_name, user_login, personal_group_id, email,
                      stuff_id, department_id)
select 'Петров', 'Пётр', 'Петрович', 'PETROV', g.personal_group_id, 'petrov@example.org',
       s.stuff_id, d.department_id
  from personal_groups g, comp_stuff s, comp_departments d
 where g.name = 'Администраторы' and s.name = 'Директор' and d.name = 'Администрация';
insert into personal (last_name, first_name, sec_name, user_login, personal_group_id, email,
                      stuff_id, department_id)
select 'Иванов', 'Иван', 'Иванович', 'IVANOV', g.personal_group_id, 'ivanov@example.org',
       s.stuff_id, d.department_id
  from personal_groups g, comp_stuff s, comp_departments d
 where g.name = 'Операторы' and s.name = 'Оператор' and d.name = 'Абонентский отдел';

-- The administrator may start every program; operators the ones of their group.
insert into user_app_belong_to (application_id, personal_id)
select a.application_id, p.personal_id from applications a, personal p where p.user_login = 'PETROV';
insert into personal_group_apps (personal_group_id, application_id)
select g.personal_group_id, a.application_id
  from personal_groups g, applications a
 where g.name = 'Операторы' and a.name in ('Brovix3.Clients', 'Brovix3.POS', 'Brovix3.Contact');

-- Rights: staff and rights administration (bxAdmin's objects of the schema) is for
-- administrators; everybody may browse staff.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select o.application_id, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
  join personal_groups g on g.name = 'Администраторы';
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select o.application_id, null, o.obj_id, v.verb, case when v.verb = 'B' then 1 else 0 end
  from app_sec_objects o
  cross join regexp_split_to_table(o.verbs, '') as v(verb)
 where o.obj_code in ('personal', 'app_sec');
