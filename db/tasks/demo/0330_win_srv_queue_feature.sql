-- The demo's queue worker makes documents: the clients program shows the tasks window for it.
insert into client_side_features (name, value, remark) values ('WIN_SRV_QUEUE', '1', 'Задания для формирования документов')
on conflict (name) do update set value = excluded.value;
