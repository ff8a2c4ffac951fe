-- Gives a free city or 8800 number to a live subscriber's service group from now on; unless
-- skipped, the connection charge of "49.ZNTRS_ADD_WIRE_CHARGE" is taken from the subscriber's
-- account.
create or replace procedure zntrs_add_client_wire(a_service_group_id bigint, a_wire_id bigint,
                                                  a_skip_charge_for_add bigint)
language plpgsql
security definer
set search_path = brovix, oracle, pg_catalog, pg_temp
as $$
declare
  v_client bigint;
  v_name varchar;
  v_charge numeric;
  v_account bigint;
begin
  perform bvx_rights.check('zntrs_clients', 'E');
  select cc.client_id into v_client
    from service_groups sg
    join client_contracts cc on cc.contract_id = sg.contract_id
    join zntrs_subscribers s on s.client_id = cc.client_id and s.is_abonent = 1
   where sg.service_group_id = a_service_group_id
     and not exists (select 1 from zntrs_deleted_clients d where d.client_id = cc.client_id);
  if v_client is null then
    perform raise_application_error(-20994, 'Группа услуг не принадлежит действующему абоненту');
  end if;
  -- Locked, so that a number chosen twice at once goes to one subscriber only.
  perform 1 from client_wires where wire_id = a_wire_id for update;
  select v.wire_name into v_name from zntrs_avail_wires v where v.wire_id = a_wire_id;
  if v_name is null then
    perform raise_application_error(-20995, 'Номер уже недоступен для подключения');
  end if;
  perform trans_client_wire_from_free(a_wire_id, a_service_group_id, localtimestamp(0), null, null, false);
  if coalesce(a_skip_charge_for_add, 0) = 0 then
    v_charge := coalesce(nullif(btrim(bvx_wire_global_param('49.ZNTRS_ADD_WIRE_CHARGE')), ''), '0')::numeric;
    if v_charge > 0 then
      select a.account_id into v_account from accounts a where a.client_id = v_client order by a.account_id limit 1
         for update;
      if v_account is null then
        perform raise_application_error(-20996, 'У абонента нет лицевого счёта для платы за подключение');
      end if;
      perform bvx_acc.book(v_account, 'O', 'r', -v_charge, localtimestamp(0), 'Плата за подключение номера ' || v_name);
    end if;
  end if;
end
$$;
