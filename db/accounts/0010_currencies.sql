-- The currencies every program knows (the table is made with the other references).

insert into currencies (currency, name, num_code, major_rod, major_str0, major_str1, major_str2, major_str_short,
                        minor_rod, minor_str0, minor_str1, minor_str2, minor_str_short)
values ('RUB', 'Российский рубль', '643', 'M', 'рублей', 'рубль', 'рубля', 'руб.',
        'F', 'копеек', 'копейка', 'копейки', 'коп.'),
       ('USD', 'Доллар США', '840', 'M', 'долларов', 'доллар', 'доллара', 'долл.',
        'M', 'центов', 'цент', 'цента', 'цент.'),
       ('EUR', 'Евро', '978', 'N', 'евро', 'евро', 'евро', 'евро',
        'M', 'евроцентов', 'евроцент', 'евроцента', 'евроцент.')
on conflict do nothing;
