-- The demo company's requisites, printed on its documents as the supplier's.
insert into company_info_params (company_info_id, param_code, value)
select 201, v.code, v.value
  from (values ('CI_INN', '7701234567'), ('CI_KPP', '770101001'), ('CI_BANK_NAME', 'ПАО «Демобанк», г. Москва'),
               ('CI_BANK_BIK', '044525999'), ('CI_BANK_ACCOUNT', '40702810900000012345'),
               ('CI_BANK_C_ACCOUNT', '30101810400000000999')) v(code, value)
 where exists (select 1 from company_info where company_info_id = 201)
   and not exists (select 1 from company_info_params p where p.company_info_id = 201 and p.param_code = v.code);
update company_info set address_str = 'г. Москва, ул. Новослободская, д. 23, офис 5'
 where company_info_id = 201 and address_str is null;
