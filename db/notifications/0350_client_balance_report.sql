-- One row per currency of the client's accounts of visible kinds: now, at the start of the
-- period and at its end.
create or replace function bvx_notification_reports.client_balance(a_client_id bigint, a_beg_dt timestamp, a_end_dt timestamp)
returns table (currency varchar, b_cur numeric, b_beg numeric, b_end numeric)
language sql stable
as $$
  select t.currency, t.b_cur, t.b_beg, t.b_end
    from (select t.currency,
                 bvx_acc.get_client_balance(t.client_id, t.currency, localtimestamp(0), 1) as b_cur,
                 bvx_acc.get_client_balance(t.client_id, t.currency, a_beg_dt, 0) as b_beg,
                 bvx_acc.get_client_balance(t.client_id, t.currency, a_end_dt, 1) as b_end
            from (select distinct a.client_id, a.currency
                    from accounts a
                    join account_cats c on c.account_cat = a.account_cat
                   where a.client_id = a_client_id
                     and coalesce(c.is_hidden, 0) = 0) t) t
   where t.b_cur is not null or t.b_beg is not null or t.b_end is not null
   order by t.currency
$$;
grant execute on function bvx_notification_reports.client_balance(bigint, timestamp, timestamp) to brovix_staff;
