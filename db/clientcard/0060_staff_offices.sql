-- Where a staff member works: the company, its branch and the office. The offices are kept in
-- the reference browser; the staff card sets the three through bvx_staff_place.set_personal_place,
-- which refuses a branch of another company and an office of another branch or company.
create sequence if not exists c_officies_seq;
create table if not exists c_officies (
  office_id       bigint primary key default nextval('c_officies_seq'),
  name            varchar(256) not null,
  company_id      bigint references companies on delete cascade,
  company_info_id bigint references company_info on delete cascade
);

alter table personal add column if not exists company_id bigint references companies;
alter table personal add column if not exists office_id bigint references c_officies on delete set null;

insert into rights_tables (table_name, obj_code, verbs, when_unset)
select 'c_officies', 'c_officies', 'CED', 1
 where not exists (select 1 from rights_tables r where r.table_name = 'c_officies');

-- The references of the staff card, for the rights editor.
insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, v.obj_name, v.obj_code, 'CBED', 'Сотрудники'
  from (values ('Офисы компании', 'c_officies'), ('Учётные должности', 'c_econ_stuff'),
               ('Виды оформления', 'p_empls'), ('Состояния сотрудников', 'p_states')) v (obj_name, obj_code)
 where not exists (select 1 from app_sec_objects o where o.application_id is null and o.obj_code = v.obj_code);

-- Sets the company, branch and office of a staff member (null or 0: none). A branch names its
-- company and an office its branch and company: a choice that contradicts them is refused.
create or replace procedure bvx_staff_place.set_personal_place(a_personal_id bigint, a_company_id bigint,
                                                         a_company_info_id bigint, a_office_id bigint)
language plpgsql
security definer
set search_path = brovix, pg_catalog, pg_temp
as $$
declare
  v_company bigint := nullif(a_company_id, 0);
  v_branch bigint := nullif(a_company_info_id, 0);
  v_office bigint := nullif(a_office_id, 0);
  v_ok boolean;
begin
  perform bvx_rights.check('personal', 'E');
  if not exists (select 1 from brovix.personal p where p.personal_id = a_personal_id) then
    perform brovix.raise_application_error(-20111, 'Сотрудник с кодом ' || a_personal_id || ' не найден');
  end if;
  if v_branch is not null then
    select v_company is null or ci.company_id is null or ci.company_id = v_company into v_ok
      from brovix.company_info ci where ci.company_info_id = v_branch;
    if not coalesce(v_ok, false) then
      perform brovix.raise_application_error(-20116, 'Филиал не относится к выбранной компании');
    end if;
  end if;
  if v_office is not null then
    select (o.company_info_id is null or v_branch is null or o.company_info_id = v_branch)
           and (o.company_id is null or v_company is null or o.company_id = v_company) into v_ok
      from brovix.c_officies o where o.office_id = v_office;
    if not coalesce(v_ok, false) then
      perform brovix.raise_application_error(-20117, 'Офис не относится к выбранным компании и филиалу');
    end if;
  end if;
  update brovix.personal p
     set company_id = v_company, company_info_id = v_branch, office_id = v_office
   where p.personal_id = a_personal_id
     and (p.company_id, p.company_info_id, p.office_id) is distinct from (v_company, v_branch, v_office);
end
$$;
revoke execute on procedure bvx_staff_place.set_personal_place(bigint, bigint, bigint, bigint) from public;
grant execute on procedure bvx_staff_place.set_personal_place(bigint, bigint, bigint, bigint) to brovix_staff;
