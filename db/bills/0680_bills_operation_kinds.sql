-- What the screens call a service-journal operation: its kind's name, with the subtype where
-- the subtype makes it another thing (the kinds of a promotion bonus), "Сторно: " before the
-- name of a reversing row, and a note that links a storno and the operation it reverses. Every
-- screen and view that lists soper takes its texts from here.

create table if not exists soper_kinds (
  oper_kind char(1) primary key,
  name varchar(64) not null
);

-- A subtype's name within its kind; kind '*' names a subtype of any kind that has no name of its
-- own for it. A subtype named for its own kind is part of the operation's name, after the kind's
-- name and with a small first letter.
create table if not exists soper_subtypes (
  oper_kind char(1) not null,
  oper_subtype char(1) not null,
  name varchar(64) not null,
  primary key (oper_kind, oper_subtype)
);

insert into soper_kinds (oper_kind, name)
values ('P', 'Абонентская плата'),
       ('U', 'Услуги связи'),
       ('D', 'Скидка'),
       ('N', 'Доплата до минимального платежа'),
       ('T', 'Агентское вознаграждение'),
       ('B', 'Бонус'),
       ('M', 'Ручное начисление')
on conflict (oper_kind) do update set name = excluded.name;

insert into soper_subtypes (oper_kind, oper_subtype, name)
values ('*', 'D', 'Скидка'),
       ('*', 'C', 'Коррекция'),
       ('*', 'F', 'Платеж'),
       ('*', 'B', 'Платеж по счету'),
       ('*', 't', 'Тестовая'),
       ('B', 'U', 'Бесплатные минуты'),
       ('B', 'H', 'Месяц без абонентской платы'),
       ('B', 'C', 'Денежная сумма'),
       ('B', 'D', 'Скидка'),
       ('B', 'R', 'Подарочная услуга')
on conflict (oper_kind, oper_subtype) do update set name = excluded.name;

grant select on soper_kinds, soper_subtypes to brovix_staff;
