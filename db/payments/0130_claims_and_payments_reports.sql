-- The claims of all clients as bxPos lists them: created (a_by_create = 1) or dated in the
-- period (both days included; an open end has no limit), of individuals or legal entities, of a
-- client group. The running number counts every claim up to this one, from one window function.
create or replace function bvx_payment_reports.claims(a_from date, a_to date, a_by_create bigint, a_physical bigint,
                                                      a_client_group_id bigint)
returns table (claim_id bigint, order_num bigint, client_id bigint, client_name varchar, client_state bigint,
               client_postal_address varchar, claim_date timestamp, create_date timestamp, text varchar,
               claim_sum numeric, contract_currency varchar, state bigint, state_name varchar, claim_type_id bigint,
               claim_type varchar, client_group_names varchar, contract_names varchar, last_send timestamp,
               last_reply varchar)
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select x.claim_id, x.order_num, x.client_id, c.name::varchar, c.state_id::bigint,
         bvx_fmt.address(c.postal_address_str, null, 0, 0, 0)::varchar, x.claim_date, x.create_date, x.text::varchar, x.claim_sum,
         x.contract_currency::varchar, x.state::bigint,
         (case when x.state = 1 then 'Отослано' else 'Создано' end)::varchar, x.claim_type_id, t.name::varchar,
         (select string_agg(g.name, ', ' order by g.name)::varchar
            from client_groups g
           where g.client_group_id = c.client_group_id
              or g.client_group_id in (select b.client_group_id from clients_groups_belongs b where b.client_id = c.client_id)),
         x.contract_names::varchar,
         (select max(h.action_date) from claims_history h where h.claim_id = x.claim_id and h.type = 1),
         (select h.reply_text::varchar from claims_history h where h.claim_id = x.claim_id and h.reply_text is not null
           order by h.reply_date desc nulls last, h.history_id desc limit 1)
    from (select cl.*, row_number() over (order by cl.claim_id) order_num from client_claims cl) x
    join clients c on c.client_id = x.client_id
    left join claim_types t on t.claim_type_id = x.claim_type_id
   where (a_from is null or (case when a_by_create = 1 then x.create_date else x.claim_date end) >= a_from)
     and (a_to is null or (case when a_by_create = 1 then x.create_date else x.claim_date end) < a_to + 1)
     and bvx_client_reports.client_passes(c.client_id, a_physical, c.physical, a_client_group_id)
   order by x.order_num
$$;
grant execute on function bvx_payment_reports.claims(date, date, bigint, bigint, bigint) to brovix_staff;

-- The service types of a balance account's services in force within [a_from, a_to) (a_from
-- null: on the last day only; a_to null: now), by name; with a_be_payed_only = 1 only those
-- that ask for payment: the periodic ones, or every one while the account is in debt.
create or replace function bvx_payment_reports.account_srv_types(a_account_id bigint, a_from timestamp, a_to timestamp,
                                                                 a_be_payed_only bigint)
returns varchar
language sql stable parallel safe
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select string_agg(distinct st.name, ', ' order by st.name)::varchar
    from accounts_services acs
    join services s on s.service_id = acs.service_id
    join service_types st on st.service_type_id = s.service_type_id
    join accounts a on a.account_id = acs.account_id
   where acs.account_id = a_account_id
     and s.begin_dt < coalesce(a_to, localtimestamp(0))
     and (s.end_dt is null
          or s.end_dt >= coalesce(a_from, coalesce(a_to, localtimestamp(0)) - interval '1 day'))
     and (coalesce(a_be_payed_only, 0) = 0 or st.accounting_type = 'C' or a.balance < 0)
$$;
grant execute on function bvx_payment_reports.account_srv_types(bigint, timestamp, timestamp, bigint) to brovix_staff;

-- The payments of all clients with the service types of their accounts (see account_srv_types:
-- from a_srv_from, or on the last day only, to the end of the period), the client's INN, the
-- resources of the contract in force now, the line of the payment file that brought the
-- payment, and what was moved from it to other accounts.
drop function if exists bvx_payment_reports.payments_report(timestamp, timestamp, bigint, bigint, bigint, bigint[],
                                                        timestamp, bigint);
create or replace function bvx_payment_reports.payments_report(
  a_from timestamp, a_to timestamp, a_date_kind bigint,
  a_client_group_id bigint, a_physical bigint, a_company_infos bigint[], a_srv_from timestamp, a_be_payed_only bigint)
returns table (payment_doc_id bigint, client_id bigint, client_name varchar, client_full_name varchar,
               client_state bigint, contract_id bigint, contract_name varchar, account_id bigint,
               account_name varchar, oper_name varchar, company_info_id bigint, payment_dt timestamp,
               create_dt timestamp, currency varchar, payment_sum numeric, nds_sum numeric,
               total_sum numeric, rest_payment_sum numeric, name varchar, payment_type varchar,
               payment_type_name varchar, user_id bigint, payment_in_dt timestamp, cancel_dt timestamp,
               cancel_doc varchar, cancel_user_id bigint, payment_code varchar, is_advance smallint,
               service_type_name varchar, client_inn varchar, wire_name varchar, wire_addr varchar,
               wire_remark varchar, payment_info varchar, bank_name varchar, moved_sum numeric)
language sql stable parallel safe
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select p.*, bvx_payment_reports.account_srv_types(p.account_id, a_srv_from, a_to, a_be_payed_only),
         (select coalesce(nullif(trim(c.inn), ''),
                          (select cp.value from client_params cp where cp.client_id = c.client_id and cp.param_code = 'C_INN'))
            from clients c where c.client_id = p.client_id)::varchar,
         wi.wire_name, wi.wire_addr, wi.wire_remark, l.payment_info::varchar, l.bank_name::varchar,
         (select coalesce(sum(m.payment_sum + m.nds_sum), 0) from payment_docs m
           where m.parent_payment_doc_id = p.payment_doc_id)
    from bvx_payment_reports.payments(a_from, a_to, a_date_kind, a_client_group_id, a_physical, a_company_infos) p
    join payment_docs d on d.payment_doc_id = p.payment_doc_id
    left join lateral (select fl.payment_info, fl.bank_name from payment_file_lines fl
                        where fl.payment_file_line_id = d.payment_file_line_id or fl.payment_doc_id = p.payment_doc_id
                        order by (fl.payment_file_line_id = d.payment_file_line_id) desc nulls last,
                                 fl.payment_file_line_id
                        limit 1) l on true
    left join lateral bvx_bill_reports.contract_wire_info(p.contract_id, null) wi on true
$$;
grant execute on function bvx_payment_reports.payments_report(timestamp, timestamp, bigint, bigint, bigint, bigint[],
  timestamp, bigint) to brovix_staff;
