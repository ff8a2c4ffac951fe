-- Rated usage becomes money: one operation of kind U per service and month in the service
-- journal, with the month's cost of the service's rated records (summed exactly, rounded once to
-- kopecks), their volumes and their number. Written again after re-rating, late records or
-- deletes; a billed month that changed gets a storno and a new operation.

create index if not exists soper_kind_month_ix on soper (oper_kind, date_from) where storned_by is null and storno_of is null;
