-- The details a letter or a call told of, kept with its history row: when the notice is
-- delivered those details become notified as their debtor does, and a detail marked after the
-- notice went out stays marked for the next one.
create table if not exists jt_client_debts_history_details (
  history_id                 bigint not null references jt_client_debts_history on delete cascade,
  jt_client_debts_details_id bigint not null references jt_client_debts_details on delete cascade,
  primary key (history_id, jt_client_debts_details_id)
);
create index if not exists jt_client_debts_history_details_detail_ix
  on jt_client_debts_history_details (jt_client_debts_details_id);

revoke insert, update, delete on jt_client_debts_history_details from brovix_staff;
grant select on jt_client_debts_history_details to brovix_staff;

-- A delivered notice: its details are notified and their marks taken off, as the debtor's.
create or replace procedure bvx_debtors.notice_delivered(a_history_id bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
begin
  perform bvx_rights.check('jt_client_debts', 'E');
  update jt_client_debts_details x
     set state = 1, checked = 0, changed = localtimestamp(0), changer = bvx_current_personal_id()
    from jt_client_debts_history_details n
   where n.history_id = a_history_id and n.jt_client_debts_details_id = x.jt_client_debts_details_id;
end
$$;
revoke execute on procedure bvx_debtors.notice_delivered(bigint) from public;
