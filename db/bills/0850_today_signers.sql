-- The signers in force today of the signing documents that cover some document of the batch.
-- ask 0: the clerk is not asked about them (their signing document says so); they go as they are.
create or replace function bvx_signers.today_signers()
returns table (signer_id bigint, is_default bigint, ask bigint, sign_doc_name varchar, sign_name varchar,
               "position" bigint, sign_pers_name varchar, personal_name varchar)
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return query
  select s.signer_id, s.is_default::bigint, case when d.force_skip_choice_sign = 1 then 0 else 1 end::bigint,
         coalesce(nullif(d.remark, ''), t.name, '( все )')::varchar, coalesce(sc.name, s.sign_code)::varchar,
         coalesce(s.position, 0)::bigint, coalesce(bvx_fmt.personal(s.sign_pers_id), '')::varchar,
         coalesce(bvx_fmt.personal(s.personal_id), '')::varchar
    from signers s
    join sign_docs d on d.sign_doc_id = s.sign_doc_id
    left join sign_codes sc on sc.sign_code = s.sign_code
    left join doc_types t on t.doc_type_id = d.doc_type_id
   where d.is_active = 1
     and s.begin_dt <= localtimestamp
     and (s.end_dt is null or s.end_dt >= current_date)
     and exists (select 1 from bills_report_tmp r where bvx_signers.covers(d.sign_doc_id, r.bill_id))
   order by 4, 5, 6, 7, 8;
end
$$;

-- A document's signers of this run, for its template: per kind of signature the chosen signer of
-- the most particular signing document (the one with the most rules) that covers it.
create or replace function bvx_signers.bill_signers(a_bill_id bigint)
returns table (sign_code varchar, sign_name varchar, stuff varchar, personal_name varchar, sign_pers_name varchar,
               "right" varchar)
language plpgsql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  return query
  select distinct on (s.sign_code) s.sign_code, coalesce(sc.name, s.sign_code)::varchar, s.stuff,
         coalesce(bvx_fmt.personal(s.personal_id), '')::varchar, coalesce(bvx_fmt.personal(s.sign_pers_id), '')::varchar,
         s."right"
    from today_signers_tmp x
    join signers s on s.signer_id = x.signer_id
    join sign_docs d on d.sign_doc_id = s.sign_doc_id
    left join sign_codes sc on sc.sign_code = s.sign_code
   where bvx_signers.covers(d.sign_doc_id, a_bill_id)
   order by s.sign_code,
            (d.client_id is not null)::int + (d.contract_id is not null)::int + (d.client_group_id is not null)::int
            + (d.doc_type_id is not null)::int + (d.bill_group_id is not null)::int + (d.oper_code is not null)::int
            + (d.company_id is not null)::int + (d.company_info_id is not null)::int desc,
            s.position nulls last, s.signer_id;
end
$$;

grant execute on function bvx_signers.today_signers() to brovix_staff;
grant execute on function bvx_signers.bill_signers(bigint) to brovix_staff;
