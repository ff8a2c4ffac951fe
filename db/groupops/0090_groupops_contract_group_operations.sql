-- Group operations on client contracts: a contract for each of many clients, or an additional
-- agreement under each of many parent contracts, and a change of the chosen fields of many
-- contracts. Both run in the caller's transaction with the contract marks on (a start date
-- before the client's is marked instead of refused, a new contract is numbered by the
-- numerator), so that the program shows the marks before its one commit.

insert into app_sec_objects (application_id, obj_name, obj_code, verbs, area)
select null, 'Групповые операции с договорами', 'client_contracts_group_operations', 'BCED', 'Клиенты'
 where not exists (select 1 from app_sec_objects where application_id is null
                      and obj_code = 'client_contracts_group_operations');
