-- Currencies with the names of their units, for amounts written in words.
create table currencies (
  currency        char(3) primary key,
  name            varchar(64) not null,
  num_code        varchar(3),
  minor_unit      integer not null default 2,
  allowed         integer not null default 1,
  export_code     varchar(16),
  master_currency char(3) references currencies,
  nds_included    integer not null default 0,
  -- Gender of the unit: 'M' masculine, 'F' feminine, otherwise neuter.
  major_rod       char(1) not null default 'M',
  -- The unit's name after 0 and 5 to 20 (рублей), after 1 (рубль), after 2 to 4 (рубля).
  major_str0      varchar(32),
  major_str1      varchar(32),
  major_str2      varchar(32),
  major_str_short varchar(16),
  minor_rod       char(1) not null default 'F',
  minor_str0      varchar(32),
  minor_str1      varchar(32),
  minor_str2      varchar(32),
  minor_str_short varchar(16)
);

insert into currencies (currency, name, num_code, major_rod, major_str0, major_str1, major_str2, major_str_short,
                        minor_rod, minor_str0, minor_str1, minor_str2, minor_str_short)
values ('RUB', 'Российский рубль', '643', 'M', 'рублей', 'рубль', 'рубля', 'руб.',
        'F', 'копеек', 'копейка', 'копейки', 'коп.'),
       ('USD', 'Доллар США', '840', 'M', 'долларов', 'доллар', 'доллара', 'долл.',
        'M', 'центов', 'цент', 'цента', 'цент.'),
       ('EUR', 'Евро', '978', 'N', 'евро', 'евро', 'евро', 'евро',
        'M', 'евроцентов', 'евроцент', 'евроцента', 'евроцент.');
