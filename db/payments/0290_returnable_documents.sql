-- A document that can be returned, found by its bar code (or, for digits, by its id) or by its
-- number; only documents of the type "ACT".
create or replace function bvx_cashdesk.find_for_return(a_barcode varchar, a_number varchar)
returns table (client varchar, contract varchar, bill varchar, address varchar, begin_date timestamp,
               end_date timestamp, phones varchar, client_id bigint, contract_id bigint, bill_id bigint,
               returned_dt timestamp, contract_begin_dt timestamp, total_sum numeric)
language sql stable
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select c.name::varchar, bvx_client_fmt.contract_name(b.contract_id)::varchar, bvx_bill.doc_name(b.bill_id),
         bvx_fmt.address(c.postal_address_str, null, 0, 0, 0)::varchar, b.begin_date::timestamp, b.end_date::timestamp,
         get_client_param_f(c.client_id, 'C_PHONE|client_contacts$WORK.PHONE/client_contacts$PHONE.FAX')::varchar,
         b.client_id, b.contract_id, b.bill_id,
         (select s.create_dt::timestamp from bill_states s join bill_state_types t on t.bill_state_type_id = s.bill_state_type_id
           where s.bill_id = b.bill_id and t.code = 'RETURNED'),
         cc.begin_dt::timestamp, round(b.total_sum, 2)
    from bills b
    join doc_types dt on dt.doc_type_id = b.doc_type_id and dt.code = 'ACT'
    join clients c on c.client_id = b.client_id
    join client_contracts cc on cc.contract_id = b.contract_id
   where case when nullif(trim(a_barcode), '') is not null
              then b.bill_id = barcode2id(a_barcode)
                   or (trim(a_barcode) ~ '^[0-9]{1,18}$' and b.bill_id = trim(a_barcode)::bigint)
              else b.bill_number = trim(a_number) end
   order by b.bill_id
   limit 2
$$;
