
revoke execute on function bvx_periodic.plan_of(bigint, timestamp),
                           bvx_periodic.apply_prepaid(bigint[], timestamp[]),
                           bvx_periodic.apply_prepaid_batch(bigint),
                           bvx_periodic.create_stat_charges(timestamp, bigint, bigint) from public;
