-- PIN card generation in the demo: a prepaid platform whose source takes PIN cards, the states a
-- card may start in, and three nominals.
insert into service_classes (service_class, name, wire_types) values ('C', 'Карты предоплаты', 'K')
on conflict do nothing;
insert into protocols (protocol, name, service_class, wire_types) values ('P', 'Платформа предоплаты', 'C', 'K')
on conflict do nothing;
insert into sources (source_id, name, service_class) values (968, 'Платформа PIN-карт', 'C')
on conflict do nothing;
update sources set protocol = 'P' where source_id = 968 and protocol is null;
insert into wire_type_states (state_id, name, code, is_enable, is_charge, is_init, wire_types)
values ('F', 'Ожидает первого использования', 'FIRST_USE', 1, 0, 1, 'K'),
       ('L', 'Заблокирована до продажи', 'BLOCKED', 0, 0, 1, 'K')
on conflict do nothing;
insert into wire_nominals (name, wire_type, expired_period, expired_qty, qty_units, currency, pin_length, card_number_fmt)
values ('Карта 300 руб.', 'K', 'MM', 3, 300, 'RUB', 10, '##-####-##'),
       ('Карта 500 руб.', 'K', 'MM', 6, 500, 'RUB', 10, '##-####-##'),
       ('Карта 10 USD', 'K', 'YYYY', 1, 10.50, 'USD', 12, '###-#####')
on conflict (name) do nothing;
