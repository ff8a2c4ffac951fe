-- Clients whose address columns hold only the id of an address row (written by the client
-- wizard) get the row's text, as every other client keeps it: the bills, the debtors' lists and
-- the exports print the column as it is. A value without its row stays. Applied once.
do $$
declare
  col text;
begin
  foreach col in array array['legal_address', 'postal_address', 'delivery_address'] loop
    execute format(
      'update brovix.clients c set %1$I = a.display_name, %2$I = a.display_name
         from brovix.addresses a
        where c.%1$I ~ ''^[0-9]{1,18}$'' and a.address_id = c.%1$I::bigint
          and nullif(btrim(a.display_name), '''') is not null',
      col || '_str', col || '_fmt');
  end loop;
end
$$;
