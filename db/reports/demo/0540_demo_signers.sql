-- Demo signers: the signature kinds, one signing document of the bills with its director and
-- chief accountant, and the rights of both demo groups.
insert into sign_codes (sign_code, name, def_stuff) values
  ('DIR', 'Руководитель', 'Генеральный директор'), ('ACC', 'Главный бухгалтер', 'Главный бухгалтер')
on conflict do nothing;
insert into sign_docs (sign_doc_id, doc_type_id, remark, position)
values (9801, 201, 'Счета всех клиентов', 1)
on conflict do nothing;
insert into signers (sign_doc_id, sign_code, stuff, personal_id, sign_pers_id, "right", begin_dt, position)
select 9801, v.code, v.stuff, p.personal_id, p.personal_id, v.ground, timestamp '2025-01-01', v.pos
  from (values ('DIR', 'Генеральный директор', 'Устав', 1), ('ACC', 'Главный бухгалтер', 'Доверенность № 12', 2))
       v(code, stuff, ground, pos)
  join lateral (select personal_id from personal order by personal_id limit 1) p on true
 where not exists (select 1 from signers where sign_doc_id = 9801);
select setval('sign_docs_seq', greatest((select max(sign_doc_id) from sign_docs), 1));

insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o join personal_groups g on g.name in ('Администраторы', 'Операторы')
  cross join (values ('B'), ('C'), ('E'), ('D')) v(verb)
 where o.obj_code = 'signs' and o.application_id is null
on conflict do nothing;
