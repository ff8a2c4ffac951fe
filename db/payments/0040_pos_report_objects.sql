-- bxPos logs in as the application "Brovix3.POS"; its report templates and their links belong
-- to that application.

-- The payment dialogs print receipts by the templates linked to the payment documents.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select a.application_id, 'Платёжные документы', 'payment_docs', 'B', 'Отчеты'
  from applications a
 where a.name = 'Brovix3.POS'
   and not exists (select 1 from app_sec_objects o where o.application_id = a.application_id and o.obj_code = 'payment_docs');
