-- Why a document was left out of a mailing, in the words of the mailing's log; the single mail
-- of a document refuses with the same words.
set search_path = brovix, oracle, pg_catalog;

create or replace function bvx_bill.mail_refusal(a_bill_id bigint, a_reason varchar)
returns varchar
language sql stable
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
  select format('Счёт %s для клиента %s не отправлен (%s)',
                coalesce(nullif(b.bill_number, ''), a_bill_id::text), coalesce(nullif(c.code, ''), c.name, ''),
                case a_reason when 'sent' then 'уже отправлен ранее'
                              when 'busy' then 'его сейчас рассылает другой пользователь'
                              else 'документ не найден' end)::varchar
    from (select 1) one
    left join bills b on b.bill_id = a_bill_id
    left join client_contracts k on k.contract_id = b.contract_id
    left join clients c on c.client_id = k.client_id
$$;
