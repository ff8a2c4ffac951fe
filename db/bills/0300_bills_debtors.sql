-- Debtors: lists of debtors imported from files and carried into the debtor list, the options
-- of the notification job, group changes of debtor records and the history of notifications.
-- Every write goes through the routines below, each checking the user's right; the tables are
-- read-only to the staff.

create schema if not exists bvx_debtors;
