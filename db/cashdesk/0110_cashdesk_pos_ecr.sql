-- bxPos registers a payment in the fiscal register by the templates linked to the payment
-- documents in the context "ecr"; the right to create in that context shows the choice.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select a.application_id, 'Регистрация платежей в ККМ', 'payment_docs:ecr', 'CB', 'Отчеты'
  from applications a
 where a.name = 'Brovix3.POS'
   and not exists (select 1 from app_sec_objects o where o.application_id = a.application_id and o.obj_code = 'payment_docs:ecr');
