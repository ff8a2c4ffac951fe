-- The clients program logs in under the application name its data module gives,
-- "Brovix3.Clients"; the session's check looks the program up by that name, and staff are
-- allowed to start it by its own rows of user_app_belong_to and personal_group_apps.
insert into applications (name, remark, last_version) values ('Brovix3.Clients', 'Клиенты', 1000);
