-- Every PIN card with its PIN as the current staff member may see it (masked without the right).
create or replace view pincodes as
select cw.wire_id, cw.name, bvx_pincards.card_pin(cw.wire_id) as pincode, cw.gen_log_id
  from client_wires cw
  join wire_types wt on wt.wire_type = cw.wire_type
 where wt.can_gen_pincode = 1;
