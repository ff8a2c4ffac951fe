-- The worker draws a text listing into a PDF itself when no report template prints it.
insert into win_srv_queue_types (queue_type, name) values ('listing', 'Распечатка звонков')
on conflict do nothing;
