-- The ledger's rights for the demo groups: both may set start balances, book charges, link and
-- join accounts and delete hand-entered operations; moving operations and deleting any operation
-- is for the administrators.
insert into app_sec (application_id, personal_group_id, obj_id, verb, permission)
select null, g.personal_group_id, o.obj_id, o.verbs, 1
  from app_sec_objects o
  join personal_groups g on g.name in ('Администраторы', 'Операторы')
 where o.application_id is null
   and (o.obj_code in ('account_balance', 'set_charge', 'link_account', 'join_account', 'move_account',
                       'joper_delete_hand_rec')
        or (g.name = 'Администраторы' and o.obj_code in ('joper_delete_rec', 'joper_move_rec')))
on conflict do nothing;
