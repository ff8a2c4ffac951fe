-- Both demo groups put free payments onto accounts and set the dates of payments.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  join (values ('C'), ('E')) v(verb) on strpos(o.verbs, v.verb) > 0
 where o.application_id is null
   and o.obj_code in ('link_pd_with_ac', 'payment_dates')
on conflict do nothing;
