-- The set-based key check of the rated calls asks which statement's triggers matter now; the
-- former signature goes. Applied once.
drop function if exists bvx_billing.hold_call_keys(bigint);
