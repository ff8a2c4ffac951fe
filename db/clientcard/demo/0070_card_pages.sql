-- Custom parameters and classifiers of the cards' entities: each table gets its own category
-- type, so a parameter shows only on the cards of its table. The demo values written earlier
-- (speed of a group, MAC of a login, debt notices of contracts) move to their tables' categories.
insert into category_types (category_type, name) values
  ('S', 'Параметры групп услуг'), ('U', 'Параметры услуг'), ('W', 'Параметры ресурсов'),
  ('C', 'Параметры договоров')
on conflict do nothing;
insert into category_type_tables (category_type, table_name) values
  ('S', 'service_group_params'), ('U', 'service_params'), ('W', 'client_wire_params'), ('C', 'contract_params'),
  ('K', 'person_contacts'), ('K', 'client_contacts')
on conflict do nothing;
insert into parameter_categories (category_type, name, code)
select v.t, v.n, v.c
  from (values ('S', 'Группа услуг', 'DEMO_SG'), ('U', 'Услуга', 'DEMO_SRV'), ('W', 'Ресурс', 'DEMO_WIRE'),
               ('C', 'Договор', 'DEMO_CNTR')) v(t, n, c)
 where not exists (select 1 from parameter_categories p where p.code = v.c);
update parameter_types pt set param_category_id = c.param_category_id
  from parameter_categories c
 where (pt.param_code, c.code) in (('SG_SPEED', 'DEMO_SG'), ('WIRE_MAC', 'DEMO_WIRE'), ('cc_debt_sent_dt', 'DEMO_CNTR'),
                                   ('cc_debt_received_dt', 'DEMO_CNTR'), ('cc_debt_pay_dt', 'DEMO_CNTR'),
                                   ('cc_debt_status', 'DEMO_CNTR'), ('cc_debt_remark', 'DEMO_CNTR'));
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select v.code, c.param_category_id, v.name, 'C', v.pos
  from (values ('SG_CONTACT_HOURS', 'DEMO_SG', 'Часы доступа к оборудованию', 12),
               ('SRV_INSTALL_NOTE', 'DEMO_SRV', 'Примечание для монтажника', 13),
               ('WIRE_PORT', 'DEMO_WIRE', 'Порт коммутатора', 14),
               ('CNTR_COURIER', 'DEMO_CNTR', 'Доставка документов', 15)) v(code, cat, name, pos)
  join parameter_categories c on c.code = v.cat
on conflict do nothing;
insert into service_params (service_id, param_code, value)
select s.service_id, 'SRV_INSTALL_NOTE', 'Вход со двора, код домофона 25'
  from services s join service_groups sg on sg.service_group_id = s.service_group_id
 where sg.name like '%Ромашка%'
 order by s.service_id limit 1;

-- Classifier groups, each bound to one kind of entity (the others are listed as excluded).
insert into classifiers (classifier_id, parent_classifier_id, name, code, position, disjoint_childs, required, exclude_entities)
values
  (39001, null, 'Назначение группы', 'SG_PURPOSE', 1, 1, 0, 'cg,c,cc,s,cw,src,tp,kb,ipn'),
  (39002, 39001, 'Офис', null, 1, 1, 0, null),
  (39003, 39001, 'Производство', null, 2, 1, 0, null),
  (39011, null, 'Тип подключения', 'CW_LINK', 2, 1, 0, 'cg,c,cc,sg,s,src,tp,kb,ipn'),
  (39012, 39011, 'Оптика', null, 1, 1, 0, null),
  (39013, 39011, 'Медь', null, 2, 1, 0, null),
  (39021, null, 'Канал продаж', 'CC_CHANNEL', 3, 1, 0, 'cg,c,sg,s,cw,src,tp,kb,ipn'),
  (39022, 39021, 'Офис продаж', null, 1, 1, 0, null),
  (39023, 39021, 'Агент', null, 2, 1, 0, null)
on conflict do nothing;
