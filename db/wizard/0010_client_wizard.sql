-- What the client creation wizard writes besides the client: the requisites and contacts it
-- keeps as client and person parameters, and the staff member it proposes as manager.

insert into category_types (category_type, name) values ('R', 'Реквизиты и контакты клиентов')
on conflict do nothing;
insert into category_type_tables (category_type, table_name) values ('R', 'client_params')
on conflict do nothing;
insert into parameter_categories (category_type, name, code)
select 'R', 'Реквизиты клиента', 'CLIENT_REQUISITES'
 where not exists (select 1 from parameter_categories where code = 'CLIENT_REQUISITES');

insert into parameter_types (param_code, param_category_id, name, value_type, position)
select v.code, c.param_category_id, v.name, 'C', v.position
  from (values
    ('C_INN', 'ИНН', 1), ('C_KPP', 'КПП', 2), ('C_OGRN', 'ОГРН', 3), ('C_ACCOUNT', 'Расчётный счёт', 4),
    ('BANK_NAME', 'Банк', 5), ('BANK', 'Банк (код в справочнике)', 6), ('BANK_BIK', 'БИК банка', 7),
    ('BANK_C_ACCOUNT', 'Корр. счёт банка', 8),
    ('HOME.PHONE', 'Телефон', 9), ('MOB.PHONE', 'Мобильный телефон', 10), ('HOME.FAX', 'Факс', 11),
    ('EMAIL', 'E-mail', 12), ('BILL.ADDR', 'Адрес отправки счета', 13)) as v(code, name, position)
  join parameter_categories c on c.code = 'CLIENT_REQUISITES'
on conflict (param_code) do nothing;

-- The contacts the wizard asks of a client and of its contact persons, of the kind the card's
-- "Контакты" lists and edits (client_contacts, person_contacts); an e-mail type that already
-- exists stays where it is (the card's "Контакты" shows it all the same).
insert into category_types (category_type, name) values ('K', 'Контакты') on conflict do nothing;
insert into category_type_tables (category_type, table_name) values ('K', 'client_contacts'), ('K', 'person_contacts')
on conflict do nothing;
insert into parameter_categories (category_type, name, code)
select 'K', 'Контакты клиента', 'CLIENT_CONTACTS'
 where not exists (select 1 from parameter_categories where code = 'CLIENT_CONTACTS');
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select v.code, c.param_category_id, v.name, 'C', v.position
  from (values ('PHONE', 'Телефон', 1), ('MOBILE', 'Мобильный телефон', 2), ('FAX', 'Факс', 3),
               ('EMAIL', 'E-mail', 4)) as v(code, name, position)
  join parameter_categories c on c.code = 'CLIENT_CONTACTS'
on conflict (param_code) do nothing;

-- The calling staff member, as the wizard proposes him as the client's manager.
create or replace function get_personal_id()
returns bigint
language sql stable
as $$
  select bvx_current_personal_id()::bigint
$$;
create index if not exists client_forms_group_ix on client_forms (client_form_group_id);

create sequence if not exists banks_seq;
create table if not exists banks (
  bank_id      bigint primary key default nextval('banks_seq'),
  name         varchar(256) not null,
  bik          varchar(9),
  corr_account varchar(20)
);
create index if not exists banks_bik_ix on banks (bik);
