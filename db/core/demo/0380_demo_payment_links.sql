-- Both demo groups pay bills, link and unlink payments, cancel and delete payments, take free
-- payments, move parts of payments, refund and storno documents.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, v.verb, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
  join (values ('C'), ('D'), ('E')) v(verb) on strpos(o.verbs, v.verb) > 0
 where o.application_id is null
   and o.obj_code in ('bill_payment', 'bill_storno', 'payment_cancel', 'free_payment', 'payment_move', 'reg_debit')
on conflict do nothing;
