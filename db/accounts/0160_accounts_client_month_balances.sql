drop trigger if exists accounts_client_months_t on accounts;

-- The tab keeps the plan of its select: with the shown categories estimated at the default
-- share of one in two hundred, a client's accounts would count as one row and the month rows
-- be looked up per account rather than joined by hash.
create statistics if not exists account_cats_shown_st on (coalesce(is_hidden, 0)) from account_cats;
analyze account_cats;
