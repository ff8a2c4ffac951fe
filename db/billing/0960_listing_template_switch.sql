-- The listing-mailing dialog offers listings made by report templates (the worker prints them).
insert into client_side_features (name, version, value, remark)
values ('CL_SND_MAIL_FR', 1, '1', 'Рассылка распечаток звонков по шаблонам отчётов')
on conflict (name) do nothing;
