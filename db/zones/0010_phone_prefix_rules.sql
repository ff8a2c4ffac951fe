-- Rules by which telephony numbers are recognised (the longest matching prefix, call type,
-- number length, source, lists of A and B resources) and rewritten (replacement prefix for the
-- destination-code search, the call types the number may get: one character per call type).

create sequence if not exists phone_prefix_rules_seq;
create table if not exists phone_prefix_rules (
  phone_prefix_rule_id bigint primary key default nextval('phone_prefix_rules_seq'),
  name                 varchar(256) not null,
  phone_prefix         varchar(64),
  call_type            char(1),
  min_len              bigint check (min_len is null or min_len > 0),
  max_len              bigint check (max_len is null or max_len > 0),
  source_id            bigint references sources on delete set null,
  ext_in_list          varchar(4000),
  ext_out_list         varchar(4000),
  replace_prefix       varchar(64),
  fixed_call_types     varchar(64),
  check (min_len is null or max_len is null or max_len >= min_len)
);
