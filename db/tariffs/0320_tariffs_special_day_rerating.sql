drop trigger if exists special_days_mark_calls_ins on special_days;
drop trigger if exists special_days_mark_calls_upd on special_days;
drop trigger if exists special_days_mark_calls_del on special_days;
